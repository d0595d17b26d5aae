#!/usr/bin/env bash
# Instruction counts of the field path of gen and comb under callgrind, for a secret of 0x01 bytes and one
# of 0xfe bytes of the same length (pieces of 0xff bytes would not be below the prime), on the same
# stream of random bytes. The draws, the table of used values and the x coordinates are then the same in
# both runs, so every instruction count that differs belongs to a step that depends on the secret.
#
# usage: bench/constant_time_check.sh [--build DIR] [LENGTH MIN SHARES]...   (default: 32 3 5, 1000 3 5,
#        4096 10 12); exits 1 when any count differs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
if [[ ${1:-} == --build ]]; then
  build="$2"
  shift 2
fi
cases=("$@")
((${#cases[@]})) || cases=(32 3 5 1000 3 5 4096 10 12)

command -v valgrind >/dev/null || { echo "constant_time_check: valgrind is needed" >&2; exit 2; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAK_BUILD_BENCH=ON -DBRAK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_ct_probe >/dev/null
probe="$build/bench/bench_ct_probe"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The steps measured: the whole field path of gen and of comb (inclusive counts), and the field routines
# that touch secret values, one by one (their own counts, summed over all calls).
steps=(
  'brak::engine::detail::generate_default_field'
  'brak::engine::detail::combine_default_field'
  'brak::engine::field_mul'
  'brak::engine::field_square'
  'brak::engine::field_add'
  'brak::engine::field_sub'
  'brak::engine::field_from_bytes'
  'brak::engine::field_to_bytes'
  'brak::engine::field_encode'
  'brak::engine::field_decode'
  'brak::engine::field_reduce_wide'
)

# counts FILE: "step inclusive_Ir" for every step, 0 for a step that was not called.
counts() {
  local annotated="$work/annotated"
  callgrind_annotate --inclusive=yes --threshold=100 "$1" 2>/dev/null >"$annotated"
  local step
  for step in "${steps[@]}"; do
    # Lines read "  1,234,567 (12.3%)  file:function(args) [binary]"; the first match is the function itself.
    local ir
    ir=$(awk -v s="$step" '(index($0, s "(") || index($0, s "[abi")) && !done { gsub(",", "", $1); print $1; done = 1 }' "$annotated")
    echo "$step ${ir:-0}"
  done
}

status=0
printf '| secret | step | Ir, 0x01 bytes | Ir, 0xfe bytes | same |\n|---|---|---:|---:|---|\n'
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  length=${cases[i]} min=${cases[i + 1]} shares=${cases[i + 2]}
  for byte in 0x01 0xfe; do
    valgrind --tool=callgrind --callgrind-out-file="$work/$byte.out" "$probe" "$byte" "$length" "$min" "$shares" \
      >/dev/null 2>"$work/$byte.log" || { cat "$work/$byte.log" >&2; exit 2; }
    counts "$work/$byte.out" >"$work/$byte.counts"
  done
  while read -r step a && read -r _ b <&3; do
    same=yes
    [[ $a == "$b" ]] || { same=NO; status=1; }
    printf '| %s B, %s of %s | `%s` | %s | %s | %s |\n' "$length" "$min" "$shares" "${step#brak::engine::}" "$a" "$b" "$same"
  done <"$work/0x01.counts" 3<"$work/0xfe.counts"
done
exit "$status"
