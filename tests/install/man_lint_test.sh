#!/usr/bin/env bash
# Lints one manual page with mandoc and fails on errors; warnings and style notes are shown but pass.
# mandoc runs in the directory of the pages that .Xr names (by default the page's own), where it looks for
# them, so a SEE ALSO entry naming no generated page shows up as "referenced manual not found".
# Usage: man_lint_test.sh <page> [directory of the pages it refers to]
set -uo pipefail

page=$(realpath "$1")
refs=${2:-$(dirname "$page")}
if ! command -v mandoc >/dev/null; then
  echo "mandoc is not installed (apt-get install mandoc): skipped"
  exit 77
fi
if [[ ! -s $page ]]; then
  echo "FAIL: $page is missing or empty"
  exit 1
fi

cd "$refs" || exit 1
mandoc -Tlint "$page" 2>&1
status=$?
# mandoc's exit status is the worst level it met: 0 clean, 1 style, 2 warning, 3 error, 4 unsupported,
# 5 and up a failure of mandoc itself.
if ((status >= 3)); then
  echo "FAIL: mandoc -Tlint found errors in $page (status $status)"
  exit 1
fi
echo "ok: $page has no mandoc errors (status $status)"
