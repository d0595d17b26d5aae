#!/usr/bin/env bash
# The build step that writes a generated manual page dates it from SOURCE_DATE_EPOCH when that is set (in
# UTC) and leaves the rest of the page as the program printed it; without the variable the page is the
# program's output unchanged.
# Usage: man_date_test.sh <cmake> <man_page.cmake> <brak> <scratch dir>
set -uo pipefail

cmake=$1 script=$2 brak=$3 scratch=$4
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

"$brak" man >"$scratch/printed.1"
# 1 March 2024 00:00 UTC, then one second before it: a day of the month below 10, and a leap day.
for case in "1709251200|March 01, 2024" "1709251199|February 29, 2024"; do
  epoch=${case%%|*}
  day=${case#*|}
  SOURCE_DATE_EPOCH=$epoch "$cmake" "-DBRAK=$brak" "-DOUT=$scratch/brak.1" -DARGS=man -P "$script" ||
    fail "the step failed with SOURCE_DATE_EPOCH=$epoch"
  [[ $(head -n 1 "$scratch/brak.1") == ".Dd $day" ]] ||
    fail "SOURCE_DATE_EPOCH=$epoch gave '$(head -n 1 "$scratch/brak.1")', expected '.Dd $day'"
  cmp -s <(tail -n +2 "$scratch/brak.1") <(tail -n +2 "$scratch/printed.1") ||
    fail "SOURCE_DATE_EPOCH=$epoch changed more than the .Dd line"
done

env -u SOURCE_DATE_EPOCH "$cmake" "-DBRAK=$brak" "-DOUT=$scratch/brak.1" -DARGS=man -P "$script" ||
  fail "the step failed without SOURCE_DATE_EPOCH"
# The program reads the clock itself; a run across midnight could change the day, so compare the rest.
cmp -s <(tail -n +2 "$scratch/brak.1") <(tail -n +2 "$scratch/printed.1") ||
  fail "without SOURCE_DATE_EPOCH the page is not what the program printed"

SOURCE_DATE_EPOCH=yesterday "$cmake" "-DBRAK=$brak" "-DOUT=$scratch/bad.1" -DARGS=man -P "$script" \
  >/dev/null 2>&1 && fail "a SOURCE_DATE_EPOCH that is not a number was accepted"
[[ -e $scratch/bad.1 ]] && fail "a page was written for a SOURCE_DATE_EPOCH that is not a number"

rm -rf "$scratch"
((failed == 0)) && echo "ok: pages are dated from SOURCE_DATE_EPOCH, and only the .Dd line changes"
exit $failed
