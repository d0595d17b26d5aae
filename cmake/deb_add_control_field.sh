#!/bin/sh
# deb_add_control_field.sh <package.deb> <field> <value>: adds "<field>: <value>" to the package's control
# file, for a field that CPack cannot write. The control file keeps its owner, mode and time stamp (so
# that two builds of one commit still give the same package), the control archive is compressed with
# gzip -n, and the package is put together again in the order dpkg wants.
set -eu
export TZ=UTC
deb=$(realpath "$1")
field=$2
value=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ar x "$deb"
[ -f control.tar.gz ] || { echo "$deb has no control.tar.gz" >&2; exit 1; }
gzip -dc control.tar.gz >control.tar
mkdir extracted
tar -xf control.tar -C extracted ./control
if grep -q "^$field:" extracted/control; then
  echo "$deb: its control file has a $field field already" >&2
  exit 1
fi
# The field goes last; the empty line that CPack leaves at the end would end the paragraph before it.
fields=$(cat extracted/control)
printf '%s\n%s: %s\n' "$fields" "$field" "$value" >extracted/control
# The time stamp of the control file as CPack wrote it (the build's SOURCE_DATE_EPOCH, where set).
stamp=$(tar --full-time -tvf control.tar ./control | awk '{ print $4 " " $5 }')
tar --delete -f control.tar ./control
(cd extracted && tar --append -f ../control.tar --owner=root:0 --group=root:0 --mode=0644 \
  --mtime="$stamp" ./control)
gzip -9n <control.tar >control.tar.gz
rm "$deb"
ar rcD "$deb" debian-binary control.tar.gz data.tar.*
