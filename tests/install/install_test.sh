#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks the installed tree: exactly the program, the five
# generated manual pages and brak(7) compressed, the three shell completions, the copyright file and the
# changelog, each a copy of what was built or shipped, and every directory 0755 and every file 0644 (the
# program 0755) under each of the umasks 022, 002, 027 and 077; the installed program then makes shares
# and rebuilds the secret from two of them. Installed under the prefix /usr (with DESTDIR), as the packages
# are, the files are the same and the lintian overrides of the program and the library, which only a
# package reads.
# The library's files and the Python module come with it, and the examples build against the installed
# copy and rebuild a secret: the C one through pkg-config (run on the prefix's libbrak.so.0, through
# LD_LIBRARY_PATH or a run-time path) and as a project of C alone linking brak::static, the C++ one through
# find_package.
# Usage: install_test.sh <cmake> <build dir> <source dir> <scratch prefix> <library dir, relative>
#          <build type, lower case> [compiler flags of the build's sanitizers]
# A sanitizer build's library needs its runtime in the program that loads it: the examples are then built
# with the same sanitizer flags.
set -uo pipefail

cmake=$1
build=$2
source=$3
prefix=$4
libdir=${5:-lib}
config=${6:-release}
sanitizers=${7:-}

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# The modes do not depend on the umask. The prefix and its parent are made by the installation too; the
# one under umask 077 is the tree checked below.
for mask in 022 002 027 077; do
  tree=$prefix.umask$mask
  [[ $mask == 077 ]] && tree=$prefix
  rm -rf "$tree" "$tree.parent"
  if ! (umask "$mask" && "$cmake" --install "$build" --prefix "$tree.parent/prefix") >"$prefix.log" 2>&1; then
    cat "$prefix.log"
    echo "FAIL: cmake --install into $tree.parent/prefix under umask $mask failed"
    exit 1
  fi
  odd_modes=$(find "$tree.parent" \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 ! -path '*/bin/brak' \) -o \
    \( -path '*/bin/brak' ! -perm 0755 \))
  [[ -z $odd_modes ]] || fail "under umask $mask, entries whose mode is not 0755 (directories, the program) or 0644:" \
    "$odd_modes"
  if [[ $mask == 077 ]]; then
    mv "$tree.parent/prefix" "$prefix"
  fi
  rm -rf "$tree.parent"
done

version_patch=$(sed -n 's/^Version: 0\.//p' "$build/brak.pc")

expected=(
  bin/brak
  include/brak.h
  include/brak/brak.hpp
  "$libdir/cmake/brak/brakConfig.cmake"
  "$libdir/cmake/brak/brakConfigVersion.cmake"
  "$libdir/cmake/brak/brakTargets-$config.cmake"
  "$libdir/cmake/brak/brakTargets.cmake"
  "$libdir/libbrak.a"
  "$libdir/libbrak.so"
  "$libdir/libbrak.so.0"
  "$libdir/libbrak.so.0.${version_patch}"
  "$libdir/pkgconfig/brak.pc"
  lib/python3/dist-packages/brak.py
  share/bash-completion/completions/brak
  share/doc/brak/changelog.gz
  share/doc/brak/copyright
  share/doc/libbrak-dev/changelog.gz
  share/doc/libbrak-dev/copyright
  share/doc/libbrak0/changelog.gz
  share/doc/libbrak0/copyright
  share/doc/python3-brak/changelog.gz
  share/doc/python3-brak/copyright
  share/fish/vendor_completions.d/brak.fish
  share/man/man1/brak-comb.1.gz
  share/man/man1/brak-gen.1.gz
  share/man/man1/brak-help.1.gz
  share/man/man1/brak-man.1.gz
  share/man/man1/brak.1.gz
  share/man/man3/brak.3.gz
  share/man/man7/brak.7.gz
  share/zsh/vendor-completions/_brak
)
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [[ $actual != "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ]]; then
  fail "installed files differ from the expected list"
  diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(echo "$actual")
fi

usr_root=$prefix.usr
rm -rf "$usr_root"
if DESTDIR=$usr_root "$cmake" --install "$build" --prefix /usr >"$prefix.log" 2>&1; then
  usr_files=$(cd "$usr_root/usr" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
  [[ $usr_files == "$(printf '%s\n' "${expected[@]}" share/lintian/overrides/brak share/lintian/overrides/libbrak0 | LC_ALL=C sort)" ]] ||
    fail "installed under /usr, the files are not those of another prefix and the lintian overrides"
  cmp -s "$source/cmake/debian/brak.lintian-overrides" "$usr_root/usr/share/lintian/overrides/brak" ||
    fail "share/lintian/overrides/brak is not cmake/debian/brak.lintian-overrides"
else
  cat "$prefix.log"
  fail "cmake --install with DESTDIR $usr_root and the prefix /usr failed"
fi
rm -rf "$usr_root"

[[ -x $prefix/bin/brak ]] || fail "bin/brak is not executable"
for page in man3/brak.3 man1/brak.1 man1/brak-gen.1 man1/brak-comb.1 man1/brak-help.1 man1/brak-man.1 man7/brak.7; do
  gzip -dc "$prefix/share/man/$page.gz" | cmp -s "$build/man/$page" - ||
    fail "$page.gz is not the built page, compressed"
done
cmp -s "$source/doc/brak.7" "$build/man/man7/brak.7" || fail "man7/brak.7 is not doc/brak.7"
changelog=$(gzip -dc "$prefix/share/doc/brak/changelog.gz")
grep -q '^brak (.*) unstable; urgency=' <<<"${changelog%%$'\n'*}" ||
  fail "changelog.gz does not open with a Debian changelog entry"
grep -q '^License: Expat$' "$prefix/share/doc/brak/copyright" || fail "the copyright file names no Expat licence"
cmp -s "$source/completions/brak.bash" "$prefix/share/bash-completion/completions/brak" ||
  fail "the bash completion is not completions/brak.bash"
cmp -s "$source/completions/_brak" "$prefix/share/zsh/vendor-completions/_brak" ||
  fail "the zsh completion is not completions/_brak"
cmp -s "$source/completions/brak.fish" "$prefix/share/fish/vendor_completions.d/brak.fish" ||
  fail "the fish completion is not completions/brak.fish"
cmp -s "$source/bindings/python/brak.py" "$prefix/lib/python3/dist-packages/brak.py" ||
  fail "the Python module is not bindings/python/brak.py"

# A share line may begin with "-", and brak reads a first argument that does so as a flag: put two lines
# that do not first.
secret="installed round trip"
if mapfile -t shares < <("$prefix/bin/brak" gen 2 3 "$secret") && ((${#shares[@]} == 3)); then
  mapfile -t ordered < <(
    printf '%s\n' "${shares[@]}" | grep -v '^-'
    printf '%s\n' "${shares[@]}" | grep '^-'
  )
  rebuilt=$("$prefix/bin/brak" comb "${ordered[0]}" "${ordered[1]}")
  [[ $rebuilt == "$secret" ]] || fail "the installed brak rebuilt '$rebuilt' instead of '$secret'"
else
  fail "the installed brak gen 2 3 did not print three share lines"
fi

# The examples, as an outside program builds them: the C one with the compiler and pkg-config alone (on
# the installed shared library, then on libbrak.a) and as a CMake project of C alone on brak::static, the
# C++ one as a CMake project on the installed shared library.
examples=$prefix.examples
rm -rf "$examples"
mkdir -p "$examples"
command -v pkg-config >/dev/null || fail "pkg-config is not installed (bash tools/install_test_packages.sh installs it)"
# The prefix's brak.pc is found through PKG_CONFIG_PATH, and the program must run on the prefix's
# libbrak.so.0, not on one the system may hold: through LD_LIBRARY_PATH, or a run-time path.
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
library=$prefix/$libdir/libbrak.so.0
# runs_on <program> <library> [environment...]: the program's libbrak.so.0, as the dynamic loader finds it, is <library>.
runs_on() {
  local program=$1 expected=$2 found
  shift 2
  found=$(env "$@" ldd "$program" | awk '$1 == "libbrak.so.0" { print $3 }')
  [[ $found -ef $expected ]] || fail "$(basename "$program") runs on '$found', not on $expected"
}
if [[ $(pkg-config --variable=libdir brak) -ef $prefix/$libdir ]] && flags=$(pkg-config --cflags --libs brak) &&
  cc -std=c11 -Wall -Wextra -Wpedantic -Werror $sanitizers "$source/examples/c/split_combine.c" $flags \
    -o "$examples/c_example" &&
  LD_LIBRARY_PATH=$prefix/$libdir "$examples/c_example" >"$examples/c.out"; then
  grep -q 'rebuilt the secret' "$examples/c.out" || fail "the C example printed $(cat "$examples/c.out")"
  runs_on "$examples/c_example" "$library" LD_LIBRARY_PATH="$prefix/$libdir"
else
  fail "the C example did not build through the prefix's brak.pc or did not run"
fi
if cc -std=c11 $sanitizers "$source/examples/c/split_combine.c" $(pkg-config --cflags --libs brak) \
  -Wl,-rpath,"$(pkg-config --variable=libdir brak)" -o "$examples/c_rpath" &&
  "$examples/c_rpath" | grep -q 'rebuilt the secret'; then
  runs_on "$examples/c_rpath" "$library"
else
  fail "the C example with the prefix's library as its run-time path did not build or run"
fi
# Linked statically, the C example needs nothing of the installed tree at run time.
if cc -std=c11 $sanitizers "$source/examples/c/split_combine.c" $(pkg-config --static --cflags brak) \
  "$prefix/$libdir/libbrak.a" $(pkg-config --static --libs-only-other brak) -lstdc++ -o "$examples/c_static" &&
  "$examples/c_static" | grep -q 'rebuilt the secret'; then
  :
else
  fail "the C example linked with libbrak.a did not build or run"
fi
# A project of C alone gets the C++ runtime that libbrak.a needs from brak::static.
if "$cmake" -S "$source/tests/install/c_project" -B "$examples/c_project" -DCMAKE_PREFIX_PATH="$prefix" \
  -DEXAMPLE="$source/examples/c/split_combine.c" -DTARGET=brak::static -DCMAKE_C_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >"$examples/c_project.log" 2>&1 &&
  "$cmake" --build "$examples/c_project" >>"$examples/c_project.log" 2>&1 &&
  "$examples/c_project/split_combine" >"$examples/c_project.out"; then
  grep -q 'rebuilt the secret' "$examples/c_project.out" ||
    fail "the C project's example printed $(cat "$examples/c_project.out")"
  [[ $(ldd "$examples/c_project/split_combine") != *libbrak* ]] ||
    fail "the C project linked libbrak.so, not libbrak.a"
else
  cat "$examples/c_project.log"
  fail "a project of C alone did not build with brak::static or did not run"
fi

((failed == 0)) && echo "ok: the program, seven manual pages, three completions and the documents installed under $prefix"
exit $failed
