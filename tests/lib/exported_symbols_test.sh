#!/bin/sh
# The dynamic symbol table of libbrak.so.0 defines exactly the interface's symbols (demangled, one a
# line, sorted), each in the version LIBBRAK_0, and the library's soname is libbrak.so.0.
set -eu
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }')
unversioned=$(printf '%s\n' "$actual" | grep -v '@@LIBBRAK_0$' || true)
if [ -n "$unversioned" ]; then
  echo "symbols outside LIBBRAK_0:"; echo "$unversioned"; exit 1
fi
names=$(printf '%s\n' "$actual" | sed 's/@@LIBBRAK_0$//' | c++filt | LC_ALL=C sort -u)
if ! printf '%s\n' "$names" | diff -u "$expected" -; then
  echo "the exported symbols differ from $expected"; exit 1
fi
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libbrak.so.0 ] || { echo "soname is '$soname'"; exit 1; }
