#!/usr/bin/env bash
# The many-way product's constant-time check (many_check.cpp) built with clang's MemorySanitizer instead of
# run under memcheck: valgrind cannot execute AVX-512, so the IFMA form is checked only here. The
# memcheck requests that the checker makes map onto MemorySanitizer's poison and unpoison through
# tests/ctime/msan/valgrind/memcheck.h. Exits 0 when the check passes, 77 when it cannot run here (no
# clang-19, or a processor without AVX-512 IFMA), anything else on a report or a wrong product.
#
# usage: tests/ctime/msan_check.sh [BUILD_DIR]   (default: a fresh temporary directory)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
clang="${CLANG:-clang++-19}"
if ! command -v "$clang" >/dev/null; then
  echo "msan_check: $clang not found, nothing checked" >&2
  exit 77
fi
if [[ $# -ge 1 ]]; then
  build="$1"
  mkdir -p "$build"
else
  build="$(mktemp -d)"
  trap 'rm -rf "$build"' EXIT
fi

# Every source that the product runs through is instrumented; the checker's operands are poisoned,
# and so a branch, an address or a system call argument that depends on them is reported. field_element.cpp
# is left out (its inlined mulx asm finds no registers beside the shadow values): the few functions of
# field_many.cpp that call into it are not used by the checker and are dropped with their sections.
sources=(
  "$root/tests/ctime/many_check.cpp"
  "$root/src/engine/field_many.cpp"
  "$root/src/platform/cpu_features.cpp"
)
"$clang" -std=c++23 -O2 -g -fsanitize=memory -fno-sanitize-memory-param-retval -fomit-frame-pointer \
  -I "$root/tests/ctime/msan" -I "$root/src" -Wall -Wextra -Werror -ffunction-sections -Wl,--gc-sections \
  "${sources[@]}" -o "$build/many_check_msan"

set +e
MSAN_OPTIONS="halt_on_error=1:exitcode=99" "$build/many_check_msan"
status=$?
set -e
case $status in
  0) echo "msan_check: passed" ;;
  77) echo "msan_check: nothing to check on this processor" >&2 ;;
  *) echo "msan_check: FAILED (status $status)" >&2 ;;
esac
exit "$status"
