#!/usr/bin/env bash
# The .deb round trip: packs a configured build tree with CPack (.deb and .tar.gz), checks the .deb's
# metadata and contents, unpacks it into a scratch root with dpkg -x and runs the unpacked brak: gen, then
# comb on two of the share lines, must give the secret back.
# Usage: bash .ci/package.sh <build dir>
set -euo pipefail

if (($# != 1)); then
  echo "usage: bash .ci/package.sh <build dir>" >&2
  exit 2
fi
build=$(cd "$1" && pwd)

# CPack computes Depends with dpkg-shlibdeps (dpkg-dev), which it runs on the files that file(1) calls ELF.
packages=(dpkg-dev file)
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

# The manual pages are part of the package: make sure the tree, pages included, is up to date.
cmake --build "$build" --target brak brak_man_pages

out=$build/packages
rm -rf "$out"
(cd "$build" && cpack --config CPackConfig.cmake -B "$out" >"$out.log" 2>&1) || {
  cat "$out.log"
  fail "cpack failed"
}
shopt -s nullglob
debs=("$out"/*.deb)
tgzs=("$out"/*.tar.gz)
shopt -u nullglob
((${#debs[@]} == 1)) || fail "expected one .deb in $out, found ${#debs[@]}"
((${#tgzs[@]} == 1)) || fail "expected one .tar.gz in $out, found ${#tgzs[@]}"
deb=${debs[0]}
tgz=${tgzs[0]}
echo "package: built $(basename "$deb") and $(basename "$tgz")"

dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == brak ]] || fail "Package is '$(field Package)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)', expected utils"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] ||
  fail "Architecture is '$(field Architecture)', expected $(dpkg --print-architecture)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
depends=$(field Depends)
# Dependencies are computed from the binary: a statically linked brak needs no shared library, a
# dynamically linked one needs the C and C++ runtimes.
if file -L "$build/src/app/brak" | grep -q 'statically linked'; then
  [[ -z $depends ]] || fail "static binary, but Depends is '$depends'"
else
  for lib in libc6 libstdc++6; do
    [[ $depends =~ (^|, )"$lib"( |,|$) ]] || fail "Depends '$depends' does not name $lib"
  done
fi

expected_files=(
  ./usr/bin/brak
  ./usr/share/bash-completion/completions/brak
  ./usr/share/fish/vendor_completions.d/brak.fish
  ./usr/share/man/man1/brak-comb.1
  ./usr/share/man/man1/brak-gen.1
  ./usr/share/man/man1/brak-help.1
  ./usr/share/man/man1/brak-man.1
  ./usr/share/man/man1/brak.1
  ./usr/share/zsh/vendor-completions/_brak
)
listed=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
[[ $listed == "$(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort)" ]] || {
  diff <(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort) <(echo "$listed") || true
  fail "the .deb does not hold exactly the program, five manual pages and three completions"
}
tar -tzf "$tgz" | grep -q '/bin/brak$' || fail "the .tar.gz holds no bin/brak"
tar -tzf "$tgz" | grep -q '/share/man/man1/brak.1$' || fail "the .tar.gz holds no share/man/man1/brak.1"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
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
