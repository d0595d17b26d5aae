#!/usr/bin/env bash
# brak.h's marks reach a caller: with warnings as errors, a C file that ignores a status, or passes NULL
# where a result must go, does not compile, while the same calls used rightly do; and the version macros
# are there. Usage: header_marks_test.sh <C compiler> <include directory>
set -eu
cc=$1
include=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
compiles() {
  printf '#include <brak.h>\n%s\n' "$1" > "$work/caller.c"
  "$cc" -std=c11 -Wall -Werror -I"$include" -c "$work/caller.c" -o "$work/caller.o" 2> "$work/errors"
}
right='int f(const char *l, size_t n) { unsigned char *s; size_t sl; size_t *o; size_t oc;
  int v = BRAK_VERSION_MAJOR * 10000 + BRAK_VERSION_MINOR * 100 + BRAK_VERSION_PATCH;
  return v + brak_combine_checked(l, n, 0, 3, &s, &sl, &o, &oc, 0) + brak_combine(l, n, 0, &s, &sl, 0); }'
compiles "$right" || { echo "right use refused:"; cat "$work/errors"; exit 1; }
status=0
for wrong in \
  'void f(const char *l, size_t n) { unsigned char *s; size_t sl; brak_combine(l, n, 0, &s, &sl, 0); }' \
  'int f(const char *l, size_t n) { size_t sl; return brak_combine(l, n, 0, 0, &sl, 0); }' \
  'int f(const char *l, size_t n) { unsigned char *s; size_t sl; size_t oc;
     return brak_combine_checked(l, n, 0, 3, &s, &sl, 0, &oc, 0); }' \
  'void f(void) { brak_version(); }'; do
  if compiles "$wrong"; then
    echo "compiled without a warning: $wrong"
    status=1
  fi
done
exit $status
