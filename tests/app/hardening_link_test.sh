#!/usr/bin/env bash
# How the program is linked, read from its ELF headers. Always: position-independent (type DYN with the
# PIE flag, so the kernel loads it at a random address), relocations resolved before main (BIND_NOW) and
# then made read-only (a GNU_RELRO segment). "static": also no program interpreter and no shared library
# needed, so no dynamic loader runs and nothing is looked up in the environment's library path.
# Usage: hardening_link_test.sh <brak> static|dynamic
set -eu
program=$1
mode=$2
header=$(readelf -h "$program")
segments=$(readelf -lW "$program")
dynamic=$(readelf -dW "$program")
fail() { echo "$program: $*"; exit 1; }
grep -Eq '^ *Type: +DYN ' <<<"$header" || fail "not position-independent: $(grep 'Type:' <<<"$header")"
grep -Eq '\(FLAGS_1\).*\bPIE\b' <<<"$dynamic" || fail "no PIE flag in the dynamic section"
grep -Eq '\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" || fail "relocations are not all resolved at start-up"
grep -q 'GNU_RELRO' <<<"$segments" || fail "no read-only segment for the relocated data"
if [[ $mode == static ]]; then
  ! grep -q 'INTERP' <<<"$segments" || fail "has a program interpreter: $(grep -A1 INTERP <<<"$segments")"
  ! grep -q '(NEEDED)' <<<"$dynamic" || fail "needs shared libraries: $(grep '(NEEDED)' <<<"$dynamic")"
fi
