#!/usr/bin/env bash
# The .deb and its round trip: packs a configured build tree with CPack (.deb and .tar.gz), runs lintian on
# the .deb, checks its metadata and contents, builds the package a second time from a fresh build of the
# same source in another directory and requires the two .deb files to be identical byte for byte, then
# unpacks the .deb into a scratch root with dpkg -x and runs the unpacked brak: gen, then comb on two of the
# share lines, must give the secret back.
# The manual pages are dated from SOURCE_DATE_EPOCH, which defaults here to the time of the last commit
# (read with git). The second build runs under another umask than the first, so that a mode taken from the
# umask shows up as a difference. Needs dpkg-dev, file, lintian and git, and installs those missing.
# Usage: bash .ci/package.sh <build dir>
set -euo pipefail

if (($# != 1)); then
  echo "usage: bash .ci/package.sh <build dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)

# CPack computes Depends with dpkg-shlibdeps (dpkg-dev), which it runs on the files that file(1) calls ELF;
# git dates the build.
packages=(dpkg-dev file lintian git)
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
  cmake --build "$1" --target brak brak_man_pages >"$2.build.log" 2>&1 || {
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
((${#debs[@]} == 1)) || fail "expected one .deb in $out, found ${#debs[@]}"
((${#tgzs[@]} == 1)) || fail "expected one .tar.gz in $out, found ${#tgzs[@]}"
deb=${debs[0]}
tgz=${tgzs[0]}
echo "package: built $(basename "$deb") and $(basename "$tgz")"

echo "package: lintian --fail-on error,warning"
lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"

dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == brak ]] || fail "Package is '$(field Package)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)', expected utils"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] ||
  fail "Architecture is '$(field Architecture)', expected $(dpkg --print-architecture)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
# Depends comes from dpkg-shlibdeps: brak links the C library dynamically and the C++ runtime and libgcc
# statically, so the C library is all it needs.
depends=$(field Depends)
[[ $depends =~ (^|, )libc6( |,|$) ]] || fail "Depends '$depends' does not name libc6"
for lib in libstdc++6 libgcc-s1; do
  [[ ! $depends =~ (^|, )"$lib"( |,|$) ]] || fail "Depends '$depends' names $lib, which is linked in"
done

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
modes=$(dpkg -c "$deb" | awk '{ print $1, $6 }')
odd=$(awk '($1 ~ /^d/ && $1 != "drwxr-xr-x") || ($1 ~ /^-/ && $1 != "-rw-r--r--" && $2 != "./usr/bin/brak") ||
  ($2 == "./usr/bin/brak" && $1 != "-rwxr-xr-x")' <<<"$modes")
[[ -z $odd ]] || fail "entries of the .deb with other modes than 0755 for directories and the program and 0644" \
  "for files: $odd"
# The listing is read whole: with pipefail, grep -q leaving early would fail tar with SIGPIPE.
tgz_files=$(tar -tzf "$tgz")
grep -q '/bin/brak$' <<<"$tgz_files" || fail "the .tar.gz holds no bin/brak"
grep -q '/share/man/man1/brak.1.gz$' <<<"$tgz_files" || fail "the .tar.gz holds no share/man/man1/brak.1.gz"

# The same source built again in another directory must give the same .deb.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
again=$scratch/build
echo "package: building again in $again"
# The compiler and linker flags of the first build (Debian's build flags, say) are passed on: a difference
# in them would be a false alarm.
cmake -S "$source" -B "$again" -G "$(cache CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" \
  -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" -DCMAKE_CXX_FLAGS="$(cache CMAKE_CXX_FLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(cache CMAKE_EXE_LINKER_FLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(cache CMAKE_SHARED_LINKER_FLAGS)" \
  -DBRAK_WERROR="$(cache BRAK_WERROR)" -DBRAK_BUILD_TESTS=OFF >"$scratch/configure.log" 2>&1 || {
  cat "$scratch/configure.log"
  fail "configuring the second build failed"
}
if [[ $(umask) == 0002 ]]; then other_umask=0022; else other_umask=0002; fi
echo "package: the second build under umask $other_umask (the first under $(umask))"
(
  umask "$other_umask"
  pack "$again" "$scratch/packages" DEB
)
second_deb=$scratch/packages/$(basename "$deb")
[[ -f $second_deb ]] || fail "the second build made no $(basename "$deb")"
if ! cmp "$deb" "$second_deb"; then
  diff <(dpkg -c "$deb") <(dpkg -c "$second_deb") || true
  for root in first second; do
    mkdir -p "$scratch/$root"
  done
  dpkg -x "$deb" "$scratch/first"
  dpkg -x "$second_deb" "$scratch/second"
  diff -r "$scratch/first" "$scratch/second" || true
  fail "two builds of one commit gave different .deb files"
fi
echo "package: two builds gave the same .deb ($(sha256sum <"$deb" | cut -c 1-16)...)"

root=$scratch/root
dpkg -x "$deb" "$root"
brak=$root/usr/bin/brak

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
echo "package: ok"
