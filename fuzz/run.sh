#!/usr/bin/env bash
# Builds every fuzz target, then replays the committed corpora or explores.
#   bash fuzz/run.sh --replay     run every committed input of every target once; what CI runs
#   bash fuzz/run.sh SECONDS      fuzz each target for SECONDS on a copy of its corpus, for long runs
# The targets are the brak_fuzz_target(...) lines of fuzz/CMakeLists.txt, so a new target is replayed as
# soon as it is declared there (with its corpus in corpus/<target>/). Exits non-zero on any finding (crash,
# sanitizer report, broken check, timeout, memory limit); the reproducer is kept under the work directory
# that the log names.
set -euo pipefail

usage() {
  echo "usage: bash fuzz/run.sh --replay | SECONDS" >&2
  exit 2
}
(($# == 1)) || usage
if [[ $1 == --replay ]]; then
  mode=replay
elif [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  mode=explore
  seconds=$1
else
  usage
fi

here=$(cd "$(dirname "$0")" && pwd)
build=${BRAK_FUZZ_BUILD:-$here/../build-fuzz}
work=${BRAK_FUZZ_WORK:-$(mktemp -d /tmp/brak-fuzz.XXXXXX)}

packages=(clang-19 libclang-rt-19-dev libgmp-dev cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "fuzz: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

mapfile -t targets < <(sed -n 's/^brak_fuzz_target(\([A-Za-z0-9_]*\).*/\1/p' "$here/CMakeLists.txt")
((${#targets[@]})) || {
  echo "fuzz: no brak_fuzz_target line in $here/CMakeLists.txt" >&2
  exit 1
}
for name in "${targets[@]}"; do
  compgen -G "$here/corpus/$name/*" >/dev/null || {
    echo "fuzz: $name has no committed corpus in $here/corpus/$name" >&2
    exit 1
  }
done

# The largest input each target is given while exploring; a target not named here gets 4096 bytes.
# (Replaying passes no limit, so every committed input runs whole.)
declare -A max_len=(
  [atoi_fuzz]=128
  [integer_radix_fuzz]=4096
  [integer_arithmetic_fuzz]=6000
  [share_text_fuzz]=20000
  [field_element_fuzz]=256
  [parse_fuzz]=4096
)

jobs=$(nproc)
((jobs > 6)) && jobs=6
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for name in "${targets[@]}"; do
  # The fuzzer works on a copy, so that neither mode writes into the committed corpus.
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  cp "$here/corpus/$name/"* "$work/$name/corpus/"
  inputs=$(find "$work/$name/corpus" -type f | wc -l)
  options=(-timeout=60 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/")
  if [[ $mode == replay ]]; then
    echo "fuzz: $name, replaying $inputs inputs (work: $work/$name)"
    options+=(-runs=0)
  else
    echo "fuzz: $name for ${seconds}s from $inputs inputs (work: $work/$name)"
    options+=(-max_total_time="$seconds" -max_len="${max_len[$name]:-4096}")
  fi
  if "$build/$name" "${options[@]}" "$work/$name/corpus" >"$work/$name/log" 2>&1; then
    grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units)' "$work/$name/log" || true
    executed=$(sed -n 's/^stat::number_of_executed_units: //p' "$work/$name/log")
    if [[ $mode == replay ]] && ((${executed:-0} < inputs)); then
      echo "fuzz: $name ran ${executed:-no} inputs of its $inputs"
      failed+=("$name")
    fi
  else
    echo "fuzz: $name FOUND A FAULT; the log ends:"
    tail -n 60 "$work/$name/log"
    ls -l "$work/$name/artifacts/"
    failed+=("$name")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
if [[ $mode == replay ]]; then
  echo "fuzz: ${#targets[@]} targets replayed their corpora, no finding"
else
  echo "fuzz: ${#targets[@]} targets ran ${seconds}s each, no finding"
fi
