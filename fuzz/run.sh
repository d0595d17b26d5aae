#!/usr/bin/env bash
# Builds every fuzz target and runs each for a bounded time on a fresh copy of its committed corpus.
#   bash fuzz/run.sh [seconds-per-target]     (default 30)
# Exits non-zero on any finding (crash, sanitizer report, broken check, timeout, memory limit); the
# reproducer is kept under the work directory that the log names.
set -euo pipefail
seconds=${1:-30}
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

jobs=$(nproc)
((jobs > 6)) && jobs=6
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
cmake --build "$build" -j "$jobs"

# target and the largest input it takes
targets=(
  "atoi_fuzz 128"
  "integer_radix_fuzz 4096"
  "integer_arithmetic_fuzz 6000"
  "share_text_fuzz 20000"
  "field_element_fuzz 256"
  "parse_fuzz 4096"
)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for entry in "${targets[@]}"; do
  read -r name max_len <<<"$entry"
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  cp "$here/corpus/$name/"* "$work/$name/corpus/"
  echo "fuzz: $name for ${seconds}s (work: $work/$name)"
  if "$build/$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" \
      >"$work/$name/log" 2>&1; then
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' "$work/$name/log" || true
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
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each, no finding"
