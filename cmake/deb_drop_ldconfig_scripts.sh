#!/bin/sh
# deb_drop_ldconfig_scripts.sh <package.deb>: removes the postinst and postrm that CPack writes into a
# package holding a shared library, which only call ldconfig: the package's ldconfig trigger (the control
# file "triggers") does that job, as Debian asks. The control archive is rewritten without the two
# scripts (gzip -n, so no time stamp enters) and the package is put together again in the order dpkg wants.
set -eu
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ar x "$deb"
[ -f control.tar.gz ] || { echo "$deb has no control.tar.gz" >&2; exit 1; }
gzip -dc control.tar.gz >control.tar
for script in ./postinst ./postrm; do
  if tar -tf control.tar | grep -qx "$script"; then
    tar --delete -f control.tar "$script"
  fi
done
gzip -9n <control.tar >control.tar.gz
rm "$deb"
ar rcD "$deb" debian-binary control.tar.gz data.tar.*
