#!/usr/bin/env bash
# The dynamic symbol table of libbrak.so.0 defines exactly the interface's symbols (demangled, one a
# line, sorted), each in the version LIBBRAK_0; the library's soname is libbrak.so.0; and the Debian
# symbols file lists exactly the symbols the library defines.
# Usage: exported_symbols_test.sh <libbrak.so.0> <expected demangled list> <Debian symbols file>
set -eu
library=$1
expected=$2
symbols_file=$3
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
# nm shows the version node itself as "LIBBRAK_0"; the symbols file, as dpkg-gensymbols, as LIBBRAK_0@LIBBRAK_0.
mangled=$(nm -D --defined-only "$library" | awk '{ name = $3; if ($2 == "A") name = name "@" name; print name }' |
  sed 's/@@/@/' | LC_ALL=C sort)
listed=$(sed -n 's/^ \([^ ]*\) .*/\1/p' "$symbols_file" | LC_ALL=C sort)
if [[ $mangled != "$listed" ]]; then
  echo "the symbols file $symbols_file does not list the library's symbols:"
  diff -u <(echo "$mangled") <(echo "$listed") || true
  exit 1
fi
