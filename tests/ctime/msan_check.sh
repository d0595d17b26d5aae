#!/usr/bin/env bash
# The constant-time checks of the AVX-512 forms built with clang's MemorySanitizer instead of run under
# memcheck, because valgrind cannot execute AVX-512: the many-way product (many_check.cpp, its IFMA form)
# and the field decoding (codec_check.cpp, its VBMI form). The memcheck requests that the checkers make
# map onto MemorySanitizer's poison and unpoison through tests/ctime/msan/valgrind/memcheck.h. Exits 0
# when the check passes, 77 when it cannot run here (no clang-19, or a processor without the form),
# anything else on a report or a wrong result.
#
# usage: tests/ctime/msan_check.sh many|codec [BUILD_DIR]   (default: a fresh temporary directory)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
clang="${CLANG:-clang++-19}"
check="${1:?usage: msan_check.sh many|codec [BUILD_DIR]}"
# Every source that the checked form runs through is instrumented; the checker's operands are poisoned,
# and so a branch, an address or a system call argument that depends on them is reported.
case $check in
  # field_element.cpp is left out (its inlined mulx asm finds no registers beside the shadow values): the
  # few functions of field_many.cpp that call into it are not used by the checker and are dropped with
  # their sections.
  many) sources=("$root/tests/ctime/many_check.cpp" "$root/src/engine/field_many.cpp") ;;
  # The VBMI decoding and its last step, field_from_wide_limbs, are all in field_codec_vbmi.cpp and the
  # header; the checker compares the form with itself unmarked (the engine's tests hold it to the others).
  codec) sources=("$root/tests/ctime/codec_check.cpp" "$root/src/engine/field_codec_vbmi.cpp") ;;
  *)
    echo "msan_check: unknown check $check" >&2
    exit 2
    ;;
esac
sources+=("$root/src/platform/cpu_features.cpp")
if ! command -v "$clang" >/dev/null; then
  echo "msan_check: $clang not found, nothing checked" >&2
  exit 77
fi
if [[ $# -ge 2 ]]; then
  build="$2"
  mkdir -p "$build"
else
  build="$(mktemp -d)"
  trap 'rm -rf "$build"' EXIT
fi

"$clang" -std=c++23 -O2 -g -fsanitize=memory -fno-sanitize-memory-param-retval -fomit-frame-pointer \
  -I "$root/tests/ctime/msan" -I "$root/src" -Wall -Wextra -Werror -ffunction-sections -Wl,--gc-sections \
  "${sources[@]}" -o "$build/${check}_check_msan"

set +e
MSAN_OPTIONS="halt_on_error=1:exitcode=99" "$build/${check}_check_msan"
status=$?
set -e
case $status in
  0) echo "msan_check: $check passed" ;;
  77) echo "msan_check: $check, nothing to check on this processor" >&2 ;;
  *) echo "msan_check: $check FAILED (status $status)" >&2 ;;
esac
exit "$status"
