#!/usr/bin/env bash
# Measures brak against GMP (integer and field arithmetic, in-process) and against two other secret
# sharing tools (whole processes), checks that every tool round-trips every workload before it is timed,
# and prints the tables that bench/README.md holds.
#
# usage: bench/compare.sh [--quick] [--profile] [--full] [--only SECTIONS] [--build DIR] [--out DIR]
#                         [--baseline REV]
#   --quick     fewer runs and repetitions (a smoke run; the README's tables come from a full run)
#   --profile   also sample the slow rows with perf (cpu-clock) and print the hottest functions
#   --full      also combine all 10 000 lines in the share-count scaling (quadratic, minutes)
#   --only      comma-separated subset of: micro,workloads,large,baseline,lines,startup,scaling,ct
#               (default: all)
#   --build     build directory (default: <repo>/build-bench, Release)
#   --out       directory for the JSON and text results (default: <build>/bench-results)
#   --baseline  the revision that the baseline row compares against (default a68875a, the build before
#               the field path of the default prime)
#   --lines-baseline REV  the revision that the many-lines rows compare against (default 720681c, the
#               build before comb took linear time on consistent lines)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
out=""
quick=0
profile=0
full=0
only="micro,workloads,large,baseline,lines,startup,scaling,ct"
baseline_rev="a68875a"
lines_rev="720681c"
while (($#)); do
  case "$1" in
    --quick) quick=1 ;;
    --profile) profile=1 ;;
    --full) full=1 ;;
    --only) only="$2"; shift ;;
    --build) build="$2"; shift ;;
    --out) out="$2"; shift ;;
    --baseline) baseline_rev="$2"; shift ;;
    --lines-baseline) lines_rev="$2"; shift ;;
    -h | --help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
out="${out:-$build/bench-results}"
wants() { [[ ",$only," == *",$1,"* ]]; }

if ((quick)); then
  runs_small=30; runs_large=10; warmup=3; reps=1; min_time=0.05; scale_runs=5; rounds=1
else
  runs_small=300; runs_large=40; warmup=10; reps=5; min_time=0.3; scale_runs=21; rounds=5
fi

# ---- tools ----------------------------------------------------------------------------------------------

packages=(g++ cmake ninja-build libbenchmark-dev libgmp-dev hyperfine ssss libgfshare-bin time jq python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "compare: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

echo "compare: building $build (Release, benchmarks on)"
# A tree of its own is configured without tests; a tree given with --build keeps its tests setting, so that
# its test binaries are not left stale behind a ctest that still runs them.
tests_setting=()
[[ -f $build/CMakeCache.txt ]] || tests_setting=(-DBRAK_BUILD_TESTS=OFF)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAK_BUILD_BENCH=ON \
  "${tests_setting[@]}" >/dev/null
cmake --build "$build" -j "$(($(nproc) < 6 ? $(nproc) : 6))" \
  --target brak bench_trivial bench_integer bench_engine bench_field bench_run_timed bench_run_pairs >/dev/null

brak="$build/src/app/brak"
trivial="$build/bench/bench_trivial"
run_timed="$build/bench/bench_run_timed"
run_pairs="$build/bench/bench_run_pairs"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The programs timed are copies, as an installation makes them: the linker's own output file starts
# slower here (55 page faults against 49 for a copy of the same bytes, whose page cache is laid out
# differently; 0.64 against 0.57 ms for gen 3 5 of 32 B), while the peers run from installed files.
cp "$build/src/app/brak" "$work/brak"
cp "$build/bench/bench_trivial" "$work/bench_trivial"
brak="$work/brak"
trivial="$work/bench_trivial"

# The trivial program linked plainly static (not position-independent), the floor that the start-up
# target is set against; the one built as brak is, a static PIE, pays only the relocation of itself more.
trivial_static="$work/trivial_static"
g++ -std=c++23 -O3 -DNDEBUG -static "$root/bench/trivial_main.cpp" -o "$trivial_static.linked"
cp "$trivial_static.linked" "$trivial_static"

# "static PIE", "static" or "dynamic", from the ELF headers: a program interpreter means the dynamic
# loader runs; type DYN without one is a static position-independent executable.
linkage() {
  if readelf -lW "$1" | grep -q INTERP; then
    echo dynamic
  elif readelf -hW "$1" | grep -Eq '^ *Type: +DYN '; then
    echo "static PIE"
  else
    echo static
  fi
}

# Printable random text: brak takes the secret as an argument and prints it back as one line, so the
# secrets carry neither NUL bytes nor line feeds.
make_secret() { LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom 2>/dev/null | head -c "$1" || true; }

fail() { echo "compare: $*" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
fmt_ms() { awk -v v="$1" 'BEGIN { printf "%.3f", v }'; }

# time_group NAME RUNS MODE PREPARE COMMAND [PREPARE COMMAND...]: the median in ms of each command, one per
# line. The machine is shared, so the commands are timed in interleaved rounds (each round runs every
# command RUNS/rounds times) and each median is taken over all of that command's runs; a slow moment then
# weighs on every tool alike. MODE is "shell" (hyperfine subtracts the shell's own start-up) or "none" (no
# shell: the command text is split at blanks). PREPARE runs untimed before every run ("true" for none).
time_group() {
  local name="$1" runs="$2" mode="$3"
  shift 3
  local per=$(((runs + rounds - 1) / rounds)) prepare=() commands=() shell=()
  [[ $mode == none ]] && shell=(-N)
  while (($#)); do
    prepare+=(--prepare "$1")
    commands+=("$2")
    shift 2
  done
  local r
  for ((r = 0; r < rounds; r++)); do
    hyperfine --style none "${shell[@]}" --warmup "$warmup" --runs "$per" --export-json "$out/${name}_round$r.json" \
      "${prepare[@]}" "${commands[@]}" >/dev/null 2>&1 || fail "hyperfine failed in $name"
  done
  jq -s -r '[range(0; .[0].results | length) as $i | [.[] | .results[$i].times[]] | sort
             | .[(length / 2 | floor)] * 1000] | .[]' "$out/${name}"_round*.json
}

# pair_group NAME RUNS @ PREPARE STDIN PROGRAM [ARGUMENT...] [@ ...]: every command against the first,
# whole processes interleaved run by run without a shell, each output read through a pipe (bench_run_pairs).
# One line a command: median wall ms, median cpu ms, and the medians of the first command's wall and cpu
# time over this command's, round by round.
pair_group() {
  local name="$1" runs="$2"
  shift 2
  "$run_pairs" "$runs" "$warmup" "$@" | tee "$out/$name.pairs" || fail "bench_run_pairs failed in $name"
}
# pair_ms LINE: "wall (cpu)" in ms; pair_ratio LINE: the pair ratios, "wall (cpu)".
pair_ms() { awk '{ printf "%.3f (%.3f)", $1, $2 }' <<<"$1"; }
pair_ratio() { awk '{ printf "%.2f (%.2f)", $3, $4 }' <<<"$1"; }

echo "# Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))"
echo "commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)$(git -C "$root" diff --quiet HEAD -- src 2>/dev/null || echo ', with uncommitted changes under src/'); load average at start $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# ---- micro benchmarks: Integer and field arithmetic against GMP -------------------------------------

if wants micro; then
  echo "compare: micro benchmarks (brak against GMP)"
  bench_args=(--benchmark_min_time="$min_time" --benchmark_repetitions="$reps"
              --benchmark_report_aggregates_only=true --benchmark_format=json)
  "$build/bench/bench_integer" "${bench_args[@]}" >"$out/integer.json" 2>/dev/null
  "$build/bench/bench_engine" "${bench_args[@]}" >"$out/engine.json" 2>/dev/null
  "$build/bench/bench_field" "${bench_args[@]}" >"$out/field.json" 2>/dev/null
  python3 "$root/bench/ratio_table.py" "$out/integer.json" "$out/engine.json" "$out/field.json" --markdown >"$out/micro.md"
  echo
  echo "## brak against GMP (median of $reps repetitions)"
  echo
  cat "$out/micro.md"
  echo
fi

# ---- workloads: round trips, then whole-process timings ----------------------------------------------

# brak_round_trip SECRET_FILE MIN SHARES: gen, then comb of the first MIN lines read from standard input.
brak_round_trip() {
  local secret_file="$1" min="$2" shares="$3" dir="$4"
  "$brak" gen "$min" "$shares" "$(cat "$secret_file")" >"$dir/brak_lines" || fail "brak gen failed"
  [[ $(wc -l <"$dir/brak_lines") -eq $shares ]] || fail "brak gen printed the wrong number of lines"
  head -n "$min" "$dir/brak_lines" >"$dir/brak_comb_input"
  "$brak" comb <"$dir/brak_comb_input" >"$dir/brak_rebuilt" || fail "brak comb failed"
  printf '%s\n' "$(cat "$secret_file")" | cmp -s - "$dir/brak_rebuilt" || fail "brak did not round-trip $dir"
  # The last lines too, so that a rebuild does not depend on which shares are given.
  tail -n "$min" "$dir/brak_lines" | "$brak" comb | cmp -s <(printf '%s\n' "$(cat "$secret_file")") - ||
    fail "brak did not round-trip the last $min lines of $dir"
}

gfshare_round_trip() {
  local secret_file="$1" min="$2" shares="$3" dir="$4"
  mkdir -p "$dir/gf"
  gfsplit -m "$shares" -n "$min" "$secret_file" "$dir/gf/share" || fail "gfsplit failed"
  mapfile -t gf_files < <(ls "$dir"/gf/share.* | head -n "$min")
  gfcombine -o "$dir/gf_rebuilt" "${gf_files[@]}" || fail "gfcombine failed"
  cmp -s "$secret_file" "$dir/gf_rebuilt" || fail "gfshare did not round-trip $dir"
  printf '%s ' "${gf_files[@]}" >"$dir/gf_combine_files"
}

# ssss takes secrets of at most 128 bytes; its refusal is recorded instead of a time.
ssss_round_trip() {
  local secret_file="$1" min="$2" shares="$3" dir="$4"
  if ! ssss-split -t "$min" -n "$shares" -q <"$secret_file" >"$dir/ssss_lines" 2>"$dir/ssss_error"; then
    tr -d '\n' <"$dir/ssss_error" | sed 's/^ *//' >"$dir/ssss_refusal"
    return 1
  fi
  head -n "$min" "$dir/ssss_lines" >"$dir/ssss_comb_input"
  # ssss-combine prints the rebuilt secret on standard error.
  ssss-combine -t "$min" -q <"$dir/ssss_comb_input" 2>"$dir/ssss_rebuilt" >/dev/null || fail "ssss-combine failed"
  printf '%s\n' "$(cat "$secret_file")" | cmp -s - "$dir/ssss_rebuilt" || fail "ssss did not round-trip $dir"
}

declare -a rows=()
row() { rows+=("$(printf '| %s | %s | %s | %s | %s | %s | %s |' "$@")"); }

# workload NAME BYTES MIN SHARES RUNS
workload() {
  local name="$1" bytes="$2" min="$3" shares="$4" runs="$5"
  local dir="$work/$name"
  mkdir -p "$dir"
  make_secret "$bytes" >"$dir/secret"
  brak_round_trip "$dir/secret" "$min" "$shares" "$dir"
  gfshare_round_trip "$dir/secret" "$min" "$shares" "$dir"
  local ssss_ok=1
  ssss_round_trip "$dir/secret" "$min" "$shares" "$dir" || ssss_ok=0
  echo "compare: $name round-trips: brak yes, gfshare yes, ssss $( ((ssss_ok)) && echo yes || echo "no ($(cat "$dir/ssss_refusal"))")" >&2

  # Split. brak's secret is one argument, passed without a shell; gfsplit writes its files into a directory
  # emptied before every run (untimed), ssss-split reads the secret from a file on standard input.
  local times b s g
  local split=(@ - - "$brak" gen "$min" "$shares" "$(cat "$dir/secret")"
               @ "rm -rf $dir/gf_out && mkdir $dir/gf_out" - "$(command -v gfsplit)" -m "$shares" -n "$min"
                 "$dir/secret" "$dir/gf_out/share")
  ((ssss_ok)) && split+=(@ - "$dir/secret" "$(command -v ssss-split)" -t "$min" -n "$shares" -q)
  mapfile -t times < <(pair_group "${name}_split" "$runs" "${split[@]}")
  b=${times[0]} g=${times[1]} s=${times[2]:-}
  if ((ssss_ok)); then
    row "$name" split "$(pair_ms "$b")" "$(pair_ms "$s")" "$(pair_ratio "$s")" "$(pair_ms "$g")" "$(pair_ratio "$g")"
  else
    row "$name" split "$(pair_ms "$b")" "cannot" "-" "$(pair_ms "$g")" "$(pair_ratio "$g")"
  fi

  # Combine of MIN shares; brak reads its lines from standard input, as every peer reads its own input;
  # gfcombine's output file is removed before every run (untimed), so that no run pays for truncating
  # the last run's file.
  local -a gf_files
  read -r -a gf_files <"$dir/gf_combine_files" || true
  local combine=(@ - "$dir/brak_comb_input" "$brak" comb
                 @ "rm -f $dir/gf_out_rebuilt" - "$(command -v gfcombine)" -o "$dir/gf_out_rebuilt" "${gf_files[@]}")
  ((ssss_ok)) && combine+=(@ - "$dir/ssss_comb_input" "$(command -v ssss-combine)" -t "$min" -q)
  mapfile -t times < <(pair_group "${name}_combine" "$runs" "${combine[@]}")
  b=${times[0]} g=${times[1]} s=${times[2]:-}
  if ((ssss_ok)); then
    row "$name" "combine $min" "$(pair_ms "$b")" "$(pair_ms "$s")" "$(pair_ratio "$s")" "$(pair_ms "$g")" "$(pair_ratio "$g")"
  else
    row "$name" "combine $min" "$(pair_ms "$b")" "cannot" "-" "$(pair_ms "$g")" "$(pair_ratio "$g")"
  fi
}

if wants workloads; then
  echo "compare: workloads (interleaved run by run, no shell, medians)"
  workload "a_32B_3of5" 32 3 5 "$runs_small"
  workload "b_64KiB_3of5" 65536 3 5 "$runs_large"
  workload "c_1KiB_10of100" 1024 10 100 "$runs_large"
  echo
  echo "## Workloads: whole processes, median ms wall (cpu), and brak's time over the peer's, median of the pairs"
  echo
  echo "Interleaved run by run without a shell, every output read through a pipe; gfshare reads and writes"
  echo "files (its output emptied before each run, untimed)."
  echo
  echo "| workload | operation | brak | ssss | brak/ssss | gfshare | brak/gfshare |"
  echo "|---|---|---:|---:|---:|---:|---:|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "ssss refuses secrets above 128 bytes: \"$(cat "$work/b_64KiB_3of5/ssss_refusal" 2>/dev/null)\"."
  echo
fi

# ---- large: a 1 MiB secret ---------------------------------------------------------------------------

# One argument holds at most 131 071 bytes, so gen of 1 MiB takes its secret on standard input ("-");
# comb reads the 3 lines from standard input.
if wants large; then
  echo "compare: large workload (1 MiB, 3 of 5)"
  dir="$work/d_1MiB_3of5"
  mkdir -p "$dir/gf"
  make_secret 1048576 >"$dir/secret"
  "$brak" gen 3 5 - <"$dir/secret" >"$dir/brak_lines" || fail "brak gen 3 5 - failed"
  head -n 3 "$dir/brak_lines" >"$dir/brak_comb_input"
  "$brak" comb <"$dir/brak_comb_input" | cmp -s - <(cat "$dir/secret"; echo) || fail "brak did not round-trip 1 MiB"
  gfshare_round_trip "$dir/secret" 3 5 "$dir"
  read -r -a gf_files <"$dir/gf_combine_files" || true
  mapfile -t times < <(pair_group d_split "$runs_large" \
    @ - "$dir/secret" "$brak" gen 3 5 - \
    @ "rm -rf $dir/gf_out && mkdir $dir/gf_out" - "$(command -v gfsplit)" -m 5 -n 3 "$dir/secret" "$dir/gf_out/share")
  d_gen=${times[0]} d_gfsplit=${times[1]}
  mapfile -t times < <(pair_group d_combine "$runs_large" \
    @ - "$dir/brak_comb_input" "$brak" comb \
    @ "rm -f $dir/gf_out_rebuilt" - "$(command -v gfcombine)" -o "$dir/gf_out_rebuilt" "${gf_files[@]}")
  d_comb=${times[0]} d_gfcombine=${times[1]}
  echo
  echo "## Large workload: 1 MiB, 3 of 5, median ms wall (cpu), secret and lines on standard input"
  echo
  echo "| operation | brak | gfshare | brak/gfshare, pairs |"
  echo "|---|---:|---:|---:|"
  echo "| split | $(pair_ms "$d_gen") | $(pair_ms "$d_gfsplit") | $(pair_ratio "$d_gfsplit") |"
  echo "| combine 3 | $(pair_ms "$d_comb") | $(pair_ms "$d_gfcombine") | $(pair_ratio "$d_gfcombine") |"
  echo
fi

# ---- baseline: comb of 1 000 lines against an earlier build --------------------------------------------

if wants baseline; then
  echo "compare: baseline build of $baseline_rev"
  base_src="$build/baseline-src" base_build="$build/baseline-build"
  rm -rf "$base_src" && mkdir -p "$base_src"
  git -C "$root" archive "$baseline_rev" | tar -x -C "$base_src"
  cmake -S "$base_src" -B "$base_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAK_BUILD_TESTS=OFF >/dev/null
  cmake --build "$base_build" -j "$(($(nproc) < 6 ? $(nproc) : 6))" --target brak >/dev/null
  cp "$base_build/src/app/brak" "$work/brak_baseline"
  base_brak="$work/brak_baseline"
  dir="$work/baseline"
  mkdir -p "$dir"
  secret=$(make_secret 32)
  "$brak" gen 2 1000 "$secret" >"$dir/lines"
  [[ "$("$brak" comb <"$dir/lines")" == "$secret" && "$("$base_brak" comb <"$dir/lines")" == "$secret" ]] ||
    fail "comb of 1 000 lines did not round-trip"
  mapfile -t times < <(time_group baseline_comb1000 "$((runs_large / 2))" shell \
    true "$brak comb < $dir/lines" true "$base_brak comb < $dir/lines")
  echo
  echo "## comb of all 1 000 lines of a 32-byte secret, against $baseline_rev, median ms"
  echo
  echo "| build | comb of 1 000 lines | ratio |"
  echo "|---|---:|---:|"
  echo "| this build | $(fmt_ms "${times[0]}") | $(ratio "${times[0]}" "${times[1]}") |"
  echo "| $baseline_rev | $(fmt_ms "${times[1]}") | 1.00 |"
  echo
fi

# ---- lines: comb of many lines, consistent or not, against the build before the linear comb -----------

if wants lines; then
  echo "compare: many lines, against $lines_rev"
  lines_src="$build/lines-baseline-src" lines_build="$build/lines-baseline-build"
  rm -rf "$lines_src" && mkdir -p "$lines_src"
  git -C "$root" archive "$lines_rev" | tar -x -C "$lines_src"
  cmake -S "$lines_src" -B "$lines_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRAK_BUILD_TESTS=OFF >/dev/null
  cmake --build "$lines_build" -j "$(($(nproc) < 6 ? $(nproc) : 6))" --target brak >/dev/null
  cp "$lines_build/src/app/brak" "$work/brak_lines_baseline"
  old_brak="$work/brak_lines_baseline"
  dir="$work/lines"
  mkdir -p "$dir"
  secret=$(make_secret 32)
  "$brak" gen 2 10000 "$secret" >"$dir/one10k"
  "$brak" gen 2 100000 "$secret" >"$dir/one100k"
  # Two splits of the same secret, 5 000 lines each: no polynomial passes through all 10 000 points.
  { "$brak" gen 2 5000 "$secret"; "$brak" gen 2 5000 "$secret"; } >"$dir/two10k"
  [[ "$("$brak" comb <"$dir/one10k")" == "$secret" && "$("$old_brak" comb <"$dir/one10k")" == "$secret" ]] ||
    fail "comb of 10 000 lines did not round-trip"
  [[ "$("$brak" comb <"$dir/one100k")" == "$secret" ]] || fail "comb of 100 000 lines did not round-trip"
  cmp -s <("$brak" comb <"$dir/two10k") <("$old_brak" comb <"$dir/two10k") ||
    fail "comb of two splits differs from $lines_rev"
  lines_runs=$((quick ? 3 : 10))
  saved_rounds=$rounds saved_warmup=$warmup
  rounds=1 warmup=1
  mapfile -t times < <(time_group lines_one10k "$lines_runs" shell \
    true "$brak comb < $dir/one10k" true "$old_brak comb < $dir/one10k")
  one_new=${times[0]} one_old=${times[1]}
  mapfile -t times < <(time_group lines_two10k "$lines_runs" shell \
    true "$brak comb < $dir/two10k" true "$old_brak comb < $dir/two10k")
  two_new=${times[0]} two_old=${times[1]}
  rounds=$saved_rounds warmup=$saved_warmup
  mapfile -t times < <(time_group lines_growth "$runs_large" shell \
    true "$brak comb < $dir/one100k" true "$brak comb < $dir/one10k")
  big=${times[0]} small=${times[1]}
  echo
  echo "## comb of many lines of a 32-byte secret, median ms"
  echo
  echo "| row | this build | other | ratio |"
  echo "|---|---:|---:|---:|"
  echo "| all 10 000 lines of a 2-of-10 000 split, against $lines_rev | $(fmt_ms "$one_new") | $(fmt_ms "$one_old") | $(ratio "$one_new" "$one_old") |"
  echo "| 10 000 lines of two 2-of-5 000 splits, against $lines_rev | $(fmt_ms "$two_new") | $(fmt_ms "$two_old") | $(ratio "$two_new" "$two_old") |"
  echo "| all 100 000 lines of a 2-of-100 000 split, against 10 000 of a 2-of-10 000 | $(fmt_ms "$big") | $(fmt_ms "$small") | $(ratio "$big" "$small") |"
  echo
fi

# ---- constant time: instruction counts under callgrind -------------------------------------------------

if wants ct; then
  echo "compare: instruction counts of the field path for two secrets (callgrind)"
  echo
  echo "## Instruction counts for secrets of 0x01 and of 0xfe bytes"
  echo
  "$root/bench/constant_time_check.sh" --build "$build" || echo "constant_time_check: COUNTS DIFFER"
  echo
fi

# ---- start-up floor ----------------------------------------------------------------------------------

if wants startup; then
  echo "compare: start-up (hyperfine without a shell)"
  dir="$work/startup"
  mkdir -p "$dir"
  secret=$(make_secret 32)
  "$brak" gen 2 3 "$secret" >"$dir/lines"
  mapfile -t lines <"$dir/lines"
  [[ "$("$brak" comb "${lines[0]}" "${lines[1]}")" == "$secret" ]] || fail "brak comb of 2 lines did not round-trip"
  mapfile -t times < <(time_group startup "$runs_small" none true "$trivial $secret" true "$trivial_static $secret" \
    true "$brak gen 2 3 $secret" true "$brak comb ${lines[0]} ${lines[1]}")
  t=${times[0]} ts=${times[1]} g=${times[2]} c=${times[3]}
  echo
  echo "## Start-up floor: median ms, no shell"
  echo
  echo "Linked as: brak $(linkage "$brak"); the trivial program, built with brak's options, $(linkage "$trivial")."
  echo
  echo "| command | median | ratio to the trivial program |"
  echo "|---|---:|---:|"
  echo "| trivial C++ program, built as brak is ($(linkage "$trivial")) | $(fmt_ms "$t") | 1.00 |"
  echo "| trivial C++ program, static ($(linkage "$trivial_static")) | $(fmt_ms "$ts") | $(ratio "$ts" "$t") |"
  echo "| brak gen 2 3 (32-byte secret) | $(fmt_ms "$g") | $(ratio "$g" "$t") |"
  echo "| brak comb (2 lines) | $(fmt_ms "$c") | $(ratio "$c" "$t") |"
  echo
  echo "Against the static trivial program (the start-up target): gen $(ratio "$g" "$ts"), comb $(ratio "$c" "$ts")."
  echo
  mapfile -t times < <(pair_group startup_pairs "$runs_small" @ - - "$brak" gen 3 5 "$secret" \
    @ - - "$trivial_static" "$secret")
  echo "\`gen 3 5\` of 32 B against the static trivial program, interleaved run by run, output read through a"
  echo "pipe: $(pair_ms "${times[0]}") against $(pair_ms "${times[1]}") ms, ratio $(pair_ratio "${times[1]}") (wall (cpu))."
  echo
fi

# ---- scaling -----------------------------------------------------------------------------------------

# measure OUTPUT_FILE INPUT_FILE COMMAND...: median wall time in ms over scale_runs runs, started without
# a shell by bench_run_timed, then peak RSS in KiB from /usr/bin/time -v.
measure() {
  local output="$1" input="$2"
  shift 2
  local med rss
  med=$("$run_timed" "$scale_runs" "$input" "$output" "$@") || fail "measure failed: $1"
  rss=$(/usr/bin/time -v "$@" <"$input" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }')
  echo "$med $rss"
}

# net_ratio A FLOOR_A B FLOOR_B: (A - FLOOR_A) / (B - FLOOR_B), the step ratio of the work beyond process
# start-up, each time less the floor measured just before it.
net_ratio() {
  awk -v a="$1" -v fa="$2" -v b="$3" -v fb="$4" 'BEGIN { if (b - fb > 0) printf "%.2f", (a - fa) / (b - fb); else print "-" }'
}
# floor: the trivial program's median under the same launcher, measured again before every row.
floor() { "$run_timed" "$scale_runs" /dev/null /dev/null "$trivial" x; }

if wants scaling; then
  echo "compare: scaling (median of $scale_runs runs; peak RSS from /usr/bin/time -v)"
  dir="$work/scaling"
  mkdir -p "$dir"
  # brak's own resident set on the smallest work, the lower of gen and comb: what the process needs before
  # its data grows.
  read -r _ gen_floor_rss < <(measure "$dir/floor_lines" /dev/null "$brak" gen 2 3 x)
  read -r _ comb_floor_rss < <(measure "$dir/o" "$dir/floor_lines" "$brak" comb)
  floor_rss=$((gen_floor_rss < comb_floor_rss ? gen_floor_rss : comb_floor_rss))
  echo
  echo "## Scaling in secret size (3 of 5)"
  echo
  echo "\"floor\" is the trivial program's median under the same launcher just before the row. Memory floor:"
  echo "the lower of brak gen 2 3 and brak comb of a one-byte secret, $floor_rss KiB peak RSS. \"step\" is this row's time over the previous"
  echo "row's, both less their floors; \"RSS/out\" is the peak resident set less the memory floor, over the bytes printed. A"
  echo "secret is one argument, and Linux limits one argument to 131 071 bytes, so the 128 KiB row uses"
  echo "131 071 bytes. comb reads the 3 lines from standard input."
  echo
  echo "| secret | floor ms | gen ms | step | gen peak KiB | gen output B | RSS/out | comb ms | step | comb peak KiB | comb input B | comb RSS/out |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  prev_g="" prev_c="" prev_f=""
  for kib in 1 8 32 128; do
    bytes=$((kib * 1024))
    ((bytes > 131071)) && bytes=131071
    make_secret "$bytes" >"$dir/s$kib"
    secret=$(cat "$dir/s$kib")
    f=$(floor)
    read -r g_ms g_rss < <(measure "$dir/lines$kib" /dev/null "$brak" gen 3 5 "$secret")
    head -n 3 "$dir/lines$kib" >"$dir/in$kib"
    read -r c_ms c_rss < <(measure "$dir/rebuilt$kib" "$dir/in$kib" "$brak" comb)
    [[ "$(cat "$dir/rebuilt$kib")" == "$secret" ]] || fail "scaling: $kib KiB did not round-trip"
    g_out=$(wc -c <"$dir/lines$kib")
    c_in=$(wc -c <"$dir/in$kib")
    c_out=$(wc -c <"$dir/rebuilt$kib")
    g_step=$([[ -n $prev_g ]] && net_ratio "$g_ms" "$f" "$prev_g" "$prev_f" || echo "-")
    c_step=$([[ -n $prev_c ]] && net_ratio "$c_ms" "$f" "$prev_c" "$prev_f" || echo "-")
    echo "| $kib KiB | $f | $g_ms | $g_step | $g_rss | $g_out | $(ratio "$(((g_rss - floor_rss) * 1024))" "$g_out") | $c_ms | $c_step | $c_rss | $c_in | $(ratio "$(((c_rss - floor_rss) * 1024))" "$c_out") |"
    prev_g=$g_ms prev_c=$c_ms prev_f=$f
  done
  echo
  echo "Size steps are 8x, 4x and 4x (the last 4x less one byte)."
  echo
  echo "## Scaling in share count (2 of n, 32-byte secret)"
  echo
  echo "comb is given all n lines: they lie on one polynomial of degree 1, which comb finds from the first"
  echo "points and checks every other point against, so its time grows linearly with n (the full Lagrange"
  echo "sum, n(n-1) products, is left for lines that lie on no polynomial of lower degree)."
  echo "Steps and RSS/out are net of the floors as above."
  echo
  echo "| shares | floor ms | gen ms | step | gen peak KiB | gen output B | RSS/out | comb (all n) ms | step | comb peak KiB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  secret=$(make_secret 32)
  prev_g="" prev_c="" prev_f=""
  for n in 100 1000 10000; do
    f=$(floor)
    read -r g_ms g_rss < <(measure "$dir/n$n" /dev/null "$brak" gen 2 "$n" "$secret")
    g_out=$(wc -c <"$dir/n$n")
    g_step=$([[ -n $prev_g ]] && net_ratio "$g_ms" "$f" "$prev_g" "$prev_f" || echo "-")
    if ((n < 10000 || full)); then
      saved=$scale_runs
      ((n >= 1000)) && scale_runs=3
      read -r c_ms c_rss < <(measure "$dir/r$n" "$dir/n$n" "$brak" comb)
      scale_runs=$saved
      [[ "$(cat "$dir/r$n")" == "$secret" ]] || fail "scaling: $n shares did not round-trip"
      c_step=$([[ -n $prev_c ]] && net_ratio "$c_ms" "$f" "$prev_c" "$prev_f" || echo "-")
    else
      c_ms="not run (--full)" c_rss="-" c_step="-"
    fi
    echo "| $n | $f | $g_ms | $g_step | $g_rss | $g_out | $(ratio "$(((g_rss - floor_rss) * 1024))" "$g_out") | $c_ms | $c_step | $c_rss |"
    prev_g=$g_ms prev_c=$c_ms prev_f=$f
  done
  echo
fi

# ---- profile -----------------------------------------------------------------------------------------

# top_symbols NAME COMMAND...: the hottest functions of one sampled run, self time only.
top_symbols() {
  local name="$1"
  shift
  perf record -q -e cpu-clock -F 20000 -o "$out/$name.perf" -- "$@" >/dev/null 2>&1 </dev/null ||
    { echo "perf record failed for $name"; return; }
  echo "### $name"
  echo
  echo '```'
  # Long template names are cut: the first 100 characters name the function well enough.
  perf report -i "$out/$name.perf" --stdio --no-children --sort symbol 2>/dev/null |
    grep -E '^ +[0-9]' | head -n 12 | sed -E 's/ +- +- *$//; s/ +$//' | cut -c 1-110 || true
  echo "by object:"
  perf report -i "$out/$name.perf" --stdio --no-children --sort dso 2>/dev/null |
    grep -E '^ +[0-9]' | head -n 4 | sed -E 's/ +- +- *$//; s/ +$//' || true
  echo '```'
  echo
}

if ((profile)); then
  echo "compare: profiling with perf (cpu-clock samples)"
  echo
  echo "## Profiles"
  echo
  secret=$(make_secret 1024)
  "$brak" gen 10 100 "$secret" >"$work/profile_all_lines"
  head -n 10 "$work/profile_all_lines" >"$work/profile_lines"
  top_symbols "gen_1KiB_10of100" "$brak" gen 10 100 "$secret"
  top_symbols "comb_1KiB_10" sh -c "exec '$brak' comb < '$work/profile_lines'"
  top_symbols "lpi_10points" "$build/bench/bench_engine" --benchmark_filter='lpi/10points/brak' --benchmark_min_time=1
  top_symbols "mul_then_mod_euclid_256" "$build/bench/bench_integer" \
    --benchmark_filter='mul_then_mod_euclid/256/brak' --benchmark_min_time=1
  top_symbols "mod_inverse_256" "$build/bench/bench_integer" --benchmark_filter='mod_inverse/256/brak' \
    --benchmark_min_time=1
  top_symbols "mul_8192" "$build/bench/bench_integer" --benchmark_filter='^mul/8192/brak' --benchmark_min_time=1
  top_symbols "new_32B_3of5" "$build/bench/bench_engine" --benchmark_filter='new_/32B' --benchmark_min_time=1
  secret=$(make_secret 65536)
  "$brak" gen 3 5 "$secret" >"$work/profile_all_lines"
  head -n 3 "$work/profile_all_lines" >"$work/profile_lines"
  top_symbols "gen_64KiB_3of5" "$brak" gen 3 5 "$secret"
  top_symbols "comb_64KiB_3" sh -c "exec '$brak' comb < '$work/profile_lines'"
  secret=$(make_secret 32)
  top_symbols "gen_32B_2of10000" "$brak" gen 2 10000 "$secret"
fi

echo "load average at end $(cut -d' ' -f1-3 /proc/loadavg)"
