#!/usr/bin/env bash
# The .deb files and their round trip: packs a configured build tree with CPack into <build dir>/packages
# (four .deb files, brak, libbrak0, libbrak-dev and python3-brak, and one .tar.gz), runs lintian on each
# .deb (pedantic and informational tags included: none may show), checks their metadata and contents,
# builds the packages a second time from a fresh build of the same source in another directory, under
# umask 077, and requires each .deb to be identical byte for byte to its twin; then twice more, in two
# other directories (one under umask 077), with Debian's build flags (dpkg-buildflags) exported as a
# Debian package build has them, whose packages must be identical to each other. It then unpacks the
# packages into a scratch root with dpkg -x and runs the unpacked brak (gen, then comb on two of the share
# lines, must give the secret back), the C example built against the unpacked library (shared and static)
# and the unpacked Python module. The manual pages are dated from SOURCE_DATE_EPOCH, which defaults here to
# the time of the last commit (read with git). Needs dpkg-dev, file, lintian, git, pkg-config and python3,
# and installs those missing.
# Usage: bash .ci/package.sh <build dir>
set -euo pipefail

if (($# != 1)); then
  echo "usage: bash .ci/package.sh <build dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)

# CPack computes Depends with dpkg-shlibdeps (dpkg-dev), which it runs on the files that file(1) calls ELF;
# git dates the build; the C example finds the unpacked library with pkg-config; python3 runs the module.
packages=(dpkg-dev file lintian git pkg-config python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "package: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

fail() {
  echo "package: FAIL: $*" >&2
  exit 1
}

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null) ||
    fail "$source is no git checkout to date the build from: set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH
echo "package: SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T UTC'))"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# pack <build dir> <output dir> <generators>: brings the program and every file it installs up to date, the
# manual pages written again so that they carry this SOURCE_DATE_EPOCH, and runs CPack.
pack() {
  rm -f "$1"/man/man*/*
  cmake --build "$1" --target brak brak_shared brak_static brak_man_pages >"$2.build.log" 2>&1 || {
    cat "$2.build.log"
    fail "building $1 failed"
  }
  rm -rf "$2"
  (cd "$1" && cpack --config CPackConfig.cmake -G "$3" -B "$2" >"$2.log" 2>&1) || {
    cat "$2.log"
    fail "cpack in $1 failed"
  }
}

out=$build/packages
pack "$build" "$out" "DEB;TGZ"
shopt -s nullglob
debs=("$out"/*.deb)
tgzs=("$out"/*.tar.gz)
shopt -u nullglob
((${#debs[@]} == 4)) || fail "expected four .deb files in $out, found ${#debs[@]}"
((${#tgzs[@]} == 1)) || fail "expected one .tar.gz in $out, found ${#tgzs[@]}"
arch=$(dpkg --print-architecture)
deb=$out/brak_0.1.0_$arch.deb
library_deb=$out/libbrak0_0.1.0_$arch.deb
dev_deb=$out/libbrak-dev_0.1.0_$arch.deb
python_deb=$out/python3-brak_0.1.0_all.deb
for d in "$deb" "$library_deb" "$dev_deb" "$python_deb"; do
  [[ -f $d ]] || fail "no $(basename "$d") among ${debs[*]}"
done
tgz=${tgzs[0]}
echo "package: built $(basename "$deb"), $(basename "$library_deb"), $(basename "$dev_deb")," \
  "$(basename "$python_deb") and $(basename "$tgz")"

# lint <.deb>...: lintian shows no tag at all, pedantic and informational ones included.
lint() {
  local d
  for d in "$@"; do
    echo "package: lintian --pedantic -I $(basename "$d")"
    lintian --pedantic -I --fail-on error,warning,info,pedantic "$d" ||
      fail "lintian reports tags for $(basename "$d")"
  done
}
lint "${debs[@]}"

# The library's packages (the library folder, multiarch or not, is shown as /usr/lib): libbrak0 with the C and C++ runtimes from dpkg-shlibdeps, its shlibs, symbols and
# ldconfig trigger and no maintainer script; libbrak-dev on exactly this libbrak0.
[[ $(dpkg-deb -f "$library_deb" Section) == libs ]] || fail "libbrak0's Section is not libs"
library_depends=$(dpkg-deb -f "$library_deb" Depends)
for lib in libc6 libstdc++6; do
  [[ $library_depends =~ (^|, )"$lib"( |,|$) ]] || fail "libbrak0's Depends '$library_depends' does not name $lib"
done
control=$(dpkg-deb --ctrl-tarfile "$library_deb" | tar -t | LC_ALL=C sort | tr '\n' ' ')
[[ $control == "./control ./md5sums ./shlibs ./symbols ./triggers " ]] ||
  fail "libbrak0's control files are '$control'"
[[ $(dpkg-deb -f "$dev_deb" Depends) == "libbrak0 (= $(dpkg-deb -f "$library_deb" Version))" ]] ||
  fail "libbrak-dev's Depends is '$(dpkg-deb -f "$dev_deb" Depends)'"
[[ $(dpkg-deb -f "$dev_deb" Section) == libdevel ]] || fail "libbrak-dev's Section is not libdevel"
# python3-brak: the module alone, the same on every architecture, on libbrak0 and Python 3.
[[ $(dpkg-deb -f "$python_deb" Section) == python ]] || fail "python3-brak's Section is not python"
[[ $(dpkg-deb -f "$python_deb" Architecture) == all ]] || fail "python3-brak's Architecture is not all"
[[ $(dpkg-deb -f "$python_deb" Depends) == "libbrak0 (>= $(dpkg-deb -f "$library_deb" Version)), python3:any" ]] ||
  fail "python3-brak's Depends is '$(dpkg-deb -f "$python_deb" Depends)'"
listing() { dpkg -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|/usr/lib/[^/]*-linux-gnu/|/usr/lib/|' | LC_ALL=C sort; }
expected_library=(
  ./usr/lib/libbrak.so.0
  ./usr/lib/libbrak.so.0.1.0
  ./usr/share/doc/libbrak0/changelog.gz
  ./usr/share/doc/libbrak0/copyright
  ./usr/share/lintian/overrides/libbrak0
)
[[ $(listing "$library_deb") == "$(printf '%s\n' "${expected_library[@]}")" ]] || {
  diff <(printf '%s\n' "${expected_library[@]}") <(listing "$library_deb") || true
  fail "libbrak0 does not hold exactly the shared library, its soname link, the documents and its lintian overrides"
}
expected_dev=(
  ./usr/include/brak.h
  ./usr/include/brak/brak.hpp
  ./usr/lib/cmake/brak/brakConfig.cmake
  ./usr/lib/cmake/brak/brakConfigVersion.cmake
  ./usr/lib/cmake/brak/brakTargets-release.cmake
  ./usr/lib/cmake/brak/brakTargets.cmake
  ./usr/lib/libbrak.a
  ./usr/lib/libbrak.so
  ./usr/lib/pkgconfig/brak.pc
  ./usr/share/doc/libbrak-dev/changelog.gz
  ./usr/share/doc/libbrak-dev/copyright
  ./usr/share/man/man3/brak.3.gz
)
[[ $(listing "$dev_deb") == "$(printf '%s\n' "${expected_dev[@]}")" ]] || {
  diff <(printf '%s\n' "${expected_dev[@]}") <(listing "$dev_deb") || true
  fail "libbrak-dev does not hold exactly the headers, the link, libbrak.a, the CMake and pkg-config files and the documents"
}

expected_python=(
  ./usr/lib/python3/dist-packages/brak.py
  ./usr/share/doc/python3-brak/changelog.gz
  ./usr/share/doc/python3-brak/copyright
)
[[ $(listing "$python_deb") == "$(printf '%s\n' "${expected_python[@]}")" ]] || {
  diff <(printf '%s\n' "${expected_python[@]}") <(listing "$python_deb") || true
  fail "python3-brak does not hold exactly the module and the documents"
}

dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
[[ $(field Package) == brak ]] || fail "Package is '$(field Package)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)', expected utils"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] ||
  fail "Architecture is '$(field Architecture)', expected $(dpkg --print-architecture)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
# brak is linked statically, so it depends on no shared library: dpkg-shlibdeps finds none and Depends
# stays empty. Instead of Depends, Built-Using names the exact source versions of the C library and the C++
# runtime that were linked in, as dpkg knows them on this machine, so that Debian rebuilds brak with them.
[[ -z $(field Depends) ]] || fail "Depends is '$(field Depends)', but brak is linked statically"
compiler_major=$("$(cache CMAKE_CXX_COMPILER)" -dumpversion | cut -d . -f 1)
expected_built_using=$(dpkg-query -W -f='${source:Package} (= ${source:Version})\n' libc6-dev \
  "libstdc++-$compiler_major-dev" | paste -s -d , | sed 's/,/, /g')
[[ $(field Built-Using) == "$expected_built_using" ]] ||
  fail "Built-Using is '$(field Built-Using)', expected '$expected_built_using'"
expected_files=(
  ./usr/bin/brak
  ./usr/share/bash-completion/completions/brak
  ./usr/share/doc/brak/changelog.gz
  ./usr/share/doc/brak/copyright
  ./usr/share/fish/vendor_completions.d/brak.fish
  ./usr/share/lintian/overrides/brak
  ./usr/share/man/man1/brak-comb.1.gz
  ./usr/share/man/man1/brak-gen.1.gz
  ./usr/share/man/man1/brak-help.1.gz
  ./usr/share/man/man1/brak-man.1.gz
  ./usr/share/man/man1/brak.1.gz
  ./usr/share/man/man7/brak.7.gz
  ./usr/share/zsh/vendor-completions/_brak
)
listed=$(dpkg -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
[[ $listed == "$(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort)" ]] || {
  diff <(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort) <(echo "$listed") || true
  fail "the .deb does not hold exactly the program, six gzipped manual pages, three completions," \
    "the copyright, the changelog and the lintian overrides"
}
# Directories 0755 and files 0644, the program 0755, whatever the umask of the build.
modes=$(for d in "${debs[@]}"; do dpkg -c "$d"; done | awk '$1 !~ /^l/ { print $1, $6 }')
odd=$(awk '($1 ~ /^d/ && $1 != "drwxr-xr-x") || ($1 ~ /^-/ && $1 != "-rw-r--r--" && $2 != "./usr/bin/brak") ||
  ($2 == "./usr/bin/brak" && $1 != "-rwxr-xr-x")' <<<"$modes")
[[ -z $odd ]] || fail "entries of the .deb with other modes than 0755 for directories and the program and 0644" \
  "for files: $odd"
# The listing is read whole: with pipefail, grep -q leaving early would fail tar with SIGPIPE.
tgz_files=$(tar -tzf "$tgz")
grep -q '/bin/brak$' <<<"$tgz_files" || fail "the .tar.gz holds no bin/brak"
grep -q '/share/man/man1/brak.1.gz$' <<<"$tgz_files" || fail "the .tar.gz holds no share/man/man1/brak.1.gz"

# The same source built again in another directory must give the same .deb.
again=$scratch/build
echo "package: building again in $again"
# The compiler and linker flags of the first build (Debian's build flags, say) are passed on: a difference
# in them would be a false alarm.
cmake -S "$source" -B "$again" -G "$(cache CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" \
  -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" -DCMAKE_CXX_FLAGS="$(cache CMAKE_CXX_FLAGS)" \
  -DCMAKE_C_COMPILER="$(cache CMAKE_C_COMPILER)" -DCMAKE_C_FLAGS="$(cache CMAKE_C_FLAGS)" \
  -DCMAKE_INSTALL_PREFIX="$(cache CMAKE_INSTALL_PREFIX)" -DCMAKE_INSTALL_LIBDIR="$(cache CMAKE_INSTALL_LIBDIR)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(cache CMAKE_EXE_LINKER_FLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(cache CMAKE_SHARED_LINKER_FLAGS)" \
  -DBRAK_WERROR="$(cache BRAK_WERROR)" -DBRAK_BUILD_TESTS=OFF >"$scratch/configure.log" 2>&1 || {
  cat "$scratch/configure.log"
  fail "configuring the second build failed"
}
# same <first packages dir> <second packages dir> <what>: each .deb of the first is byte for byte its twin.
same() {
  local first_deb second_deb
  for first_deb in "$1"/*.deb; do
    second_deb=$2/$(basename "$first_deb")
    [[ -f $second_deb ]] || fail "$3: the second build made no $(basename "$first_deb")"
    if ! cmp "$first_deb" "$second_deb"; then
      diff <(dpkg -c "$first_deb") <(dpkg -c "$second_deb") || true
      rm -rf "$scratch/first" "$scratch/second"
      mkdir -p "$scratch/first" "$scratch/second"
      dpkg -x "$first_deb" "$scratch/first"
      dpkg -x "$second_deb" "$scratch/second"
      diff -r "$scratch/first" "$scratch/second" || true
      fail "$3: two builds of one commit gave different $(basename "$first_deb") files"
    fi
    echo "package: $3: two builds gave the same $(basename "$first_deb") ($(sha256sum <"$first_deb" | cut -c 1-16)...)"
  done
}
# A mode taken from the umask would show up as a difference: the second build runs under the strictest.
echo "package: the second build under umask 077 (the first under $(umask))"
(
  umask 077
  pack "$again" "$scratch/packages" DEB
)
same "$out" "$scratch/packages" "the build's flags"

# A Debian package build: dpkg-buildflags' flags in the environment (the preprocessor's with the
# compiler's, as debhelper passes them to CMake; -g among them, and the source directory mapped to "."),
# build type None, in two directories, the second under umask 077.
flags_builds=()
for flags_build in flags-a flags-b; do
  dir=$scratch/$flags_build
  (
    cd "$source"
    eval "$(dpkg-buildflags --export=sh)"
    export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
    cmake -S "$source" -B "$dir" -G "$(cache CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE=None \
      -DCMAKE_INSTALL_PREFIX=/usr -DBRAK_BUILD_TESTS=OFF >"$dir.configure.log" 2>&1
  ) || {
    cat "$dir.configure.log"
    fail "configuring the build $flags_build with Debian's build flags failed"
  }
  grep -q '^CMAKE_CXX_FLAGS:STRING=.*-ffile-prefix-map=' "$dir/CMakeCache.txt" ||
    fail "the build $flags_build did not take Debian's build flags"
  flags_builds+=("$dir")
done
echo "package: two builds with Debian's build flags: $(sed -n 's/^CMAKE_CXX_FLAGS:STRING=//p' "$scratch/flags-a/CMakeCache.txt")"
pack "$scratch/flags-a" "$scratch/flags-a-packages" DEB
(
  umask 077
  pack "$scratch/flags-b" "$scratch/flags-b-packages" DEB
)
same "$scratch/flags-a-packages" "$scratch/flags-b-packages" "Debian's build flags"
lint "$scratch/flags-a-packages"/*.deb

root=$scratch/root
dpkg -x "$deb" "$root"
brak=$root/usr/bin/brak
# The program as packaged (stripped) is still a static position-independent executable: no interpreter,
# no needed library, loaded at a random address.
file_type=$(file -b "$brak")
[[ $file_type == *"static-pie linked"* ]] || fail "the packaged brak is not a static PIE: $file_type"
bash "$source/tests/app/hardening_link_test.sh" "$brak" static || fail "the packaged brak is not linked as built"

secret="package round trip $(date +%s%N)"
mapfile -t shares < <("$brak" gen 2 3 "$secret")
((${#shares[@]} == 3)) || fail "the unpacked brak gen 2 3 printed ${#shares[@]} lines instead of 3"
# A share line may begin with "-", and brak reads a first argument that does so as a flag: such a line goes
# second.
pairs=0
for pair in "0 1" "1 2" "0 2"; do
  read -r i j <<<"$pair"
  first=${shares[i]} second=${shares[j]}
  [[ $first == -* ]] && first=${shares[j]} second=${shares[i]}
  [[ $first == -* ]] && continue
  rebuilt=$("$brak" comb "$first" "$second") || fail "the unpacked brak comb failed"
  [[ $rebuilt == "$secret" ]] || fail "comb of two shares gave '$rebuilt' instead of '$secret'"
  pairs=$((pairs + 1))
done
((pairs > 0)) || fail "every pair of shares begins with '-'"
echo "package: the unpacked brak rebuilt the secret from $pairs pairs of its three shares"
# The library as a program that uses it sees it: the C example built with the unpacked headers and
# pkg-config file, run on the unpacked shared library.
for d in "$library_deb" "$dev_deb" "$python_deb"; do
  dpkg -x "$d" "$root"
done
pc_dir=$(dirname "$(find "$root/usr/lib" -name brak.pc)")
libdir=$(dirname "$pc_dir")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs brak) || fail "pkg-config does not find the unpacked brak.pc"
cc -std=c11 "$source/examples/c/split_combine.c" $flags -o "$scratch/c_example" ||
  fail "the C example does not build against the unpacked libbrak-dev"
LD_LIBRARY_PATH=$libdir "$scratch/c_example" | grep -q 'rebuilt the secret' ||
  fail "the C example did not rebuild its secret with the unpacked libbrak0"
cc -std=c11 "$source/examples/c/split_combine.c" $(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags brak) \
  "$libdir/libbrak.a" $(PKG_CONFIG_PATH=$pc_dir pkg-config --static --libs-only-other brak) -lstdc++ \
  -o "$scratch/c_static" || fail "the C example does not link the unpacked (stripped) libbrak.a"
"$scratch/c_static" | grep -q 'rebuilt the secret' ||
  fail "the C example linked with the unpacked libbrak.a did not rebuild its secret"
echo "package: the C example built against the unpacked libbrak-dev rebuilt its secret with libbrak0 and libbrak.a"
rebuilt=$(cd "$scratch" && PYTHONPATH=$root/usr/lib/python3/dist-packages LD_LIBRARY_PATH=$libdir python3 -c '
import brak
assert brak.__file__.startswith(__import__("sys").argv[1]), brak.__file__
print(brak.combine(brak.split(b"python3-brak", 2, 3)[1:]).decode())' "$root/") ||
  fail "the unpacked Python module did not run"
[[ $rebuilt == python3-brak ]] || fail "the unpacked Python module rebuilt '$rebuilt'"
echo "package: the unpacked python3-brak rebuilt a secret with libbrak0"
echo "package: ok"
