#!/usr/bin/env bash
# A machine with only a compiler, CMake and Ninja: configures a scratch build of the source tree with
# GoogleTest and GMP hidden from CMake, and checks that configure says so in one line naming the apt line
# that brings them, that the default build still makes brak and its manual pages and adds no test, and that
# the brak it made round-trips a secret.
# Usage: bare_build_test.sh <cmake> <ctest> <source dir> <scratch dir> <generator> <c++ compiler> <build type>
#                           <c++ flags> <BRAK_WERROR>
set -uo pipefail

cmake=$1 ctest=$2 source=$3 scratch=$4 generator=$5 compiler=$6 build_type=$7 cxx_flags=$8 werror=$9

fail() {
  echo "FAIL: $*"
  exit 1
}

rm -rf "$scratch"
"$cmake" -S "$source" -B "$scratch" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_CXX_FLAGS="$cxx_flags" -DBRAK_WERROR="$werror" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GMP=ON >"$scratch.configure.log" 2>&1 || {
  cat "$scratch.configure.log"
  fail "configure failed with GoogleTest and GMP hidden"
}
notes=$(grep -c 'Tests are off' "$scratch.configure.log")
expected="-- Tests are off: GoogleTest and GMP not found (bash tools/install_test_packages.sh installs every package the tests need)"
if [[ $notes != 1 ]] || ! grep -qxF -- "$expected" "$scratch.configure.log"; then
  cat "$scratch.configure.log"
  fail "configure did not say in one line that the tests are off and which apt line brings them"
fi

"$cmake" --build "$scratch" -j 4 >"$scratch.build.log" 2>&1 || {
  tail -n 40 "$scratch.build.log"
  fail "the default build failed with GoogleTest and GMP hidden"
}
brak=$scratch/src/app/brak
[[ -x $brak ]] || fail "the default build made no $brak"
for page in man1/brak.1.gz man1/brak-gen.1.gz man7/brak.7.gz; do
  [[ -s $scratch/man/$page ]] || fail "the default build made no $page"
done
# Read whole: with pipefail, grep -q leaving early would fail the writer with SIGPIPE.
listed=$("$ctest" --test-dir "$scratch" -N)
grep -qx 'Total Tests: 0' <<<"$listed" || fail "the scratch build has tests"

secret="bare build round trip"
mapfile -t shares < <("$brak" gen 2 3 "$secret" | grep -v '^-')
((${#shares[@]} >= 2)) || fail "brak gen 2 3 did not print two share lines that can go first"
rebuilt=$("$brak" comb "${shares[0]}" "${shares[1]}") || fail "brak comb failed"
[[ $rebuilt == "$secret" ]] || fail "brak comb rebuilt '$rebuilt' instead of '$secret'"

rm -rf "$scratch" "$scratch.configure.log" "$scratch.build.log"
echo "ok: without GoogleTest and GMP, configure says tests are off and brak still builds and round-trips"
