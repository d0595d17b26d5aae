#!/usr/bin/env bash
# The Python module as installed: the components library and python go into a scratch prefix, and the
# module's tests run on that copy (not the one in the source tree), which loads the prefix's libbrak.so.0
# by its soname. Without python3 the test is skipped (status 77).
# Usage: python_install_test.sh <cmake> <build dir> <source dir> <scratch prefix> <library dir, relative>
#          [python3]
set -uo pipefail

cmake=$1
build=$2
source=$3
prefix=$4
libdir=$5
python=${6:-}
if [[ -z $python ]] || ! command -v "$python" >/dev/null; then
  echo "python3 is not installed: the installed Python module is not tested"
  exit 77
fi

rm -rf "$prefix"
for component in library python; do
  if ! "$cmake" --install "$build" --prefix "$prefix" --component "$component" >"$prefix.log" 2>&1; then
    cat "$prefix.log"
    echo "FAIL: cmake --install of the component $component into $prefix failed"
    exit 1
  fi
done
module_dir=$prefix/lib/python3/dist-packages
[[ -f $module_dir/brak.py ]] || {
  echo "FAIL: no lib/python3/dist-packages/brak.py under $prefix"
  exit 1
}

# The tests are run from a copy away from the source tree's brak.py, which Python would find first beside them.
tests=$prefix.tests
rm -rf "$tests"
mkdir -p "$tests"
cp "$source/bindings/python/test_brak.py" "$tests/"
export PYTHONPATH=$module_dir LD_LIBRARY_PATH=$prefix/$libdir
"$python" "$tests/test_brak.py" -v || {
  echo "FAIL: the Python module's tests failed on the installed copy"
  exit 1
}
# The installed module, on the prefix's library.
where=$(cd "$tests" && "$python" -c '
import brak
brak.version()
print(brak.__file__)
print(next(line.split()[-1] for line in open("/proc/self/maps") if "libbrak.so" in line))')
expected=$(printf '%s\n%s' "$module_dir/brak.py" "$(realpath "$prefix/$libdir/libbrak.so.0")")
[[ $where == "$expected" ]] || {
  echo "FAIL: python3 imported and loaded:"
  echo "$where"
  echo "instead of:"
  echo "$expected"
  exit 1
}
echo "ok: the installed module passed its tests on $prefix/$libdir/libbrak.so.0"
