#!/usr/bin/env bash
# Installs the Debian packages that building brak and running every one of its tests need, only those that
# are missing: directly as root, through sudo for a user who is not root when sudo is there; otherwise it
# installs nothing and stops with status 1, naming the one apt-get line to run as root. Packages named as
# arguments are wanted as well: CI adds those of the package and the fuzz targets to this one list.
# Usage: bash tools/install_test_packages.sh [package...]
set -euo pipefail

# The compiler and build tools; GoogleTest and GMP (the reference of the integer tests); libsodium (the
# reference of the ChaCha20 tests); valgrind (the constant-time checks); mandoc, zsh and fish (the manual
# page lint and the completion tests of those shells); strace (the count of the program's getrandom
# calls); pkg-config (the examples built against an installed copy); python3 (the Python module's tests).
packages=(g++ cmake ninja-build libgtest-dev libgmock-dev libgmp-dev libsodium-dev valgrind mandoc zsh fish strace
  pkg-config python3 "$@")

missing=()
for p in "${packages[@]}"; do
  # Read whole: with pipefail, grep -q leaving early would fail dpkg-query with SIGPIPE.
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == *"install ok installed"* ]] || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "test packages: all installed"
  exit 0
fi

if ((EUID == 0)); then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "test packages: missing ${missing[*]}; as root, run: apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "test packages: installing ${missing[*]}"
install() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}
# The package lists are refreshed only when they are too old to know a package.
install || { "${as_root[@]}" apt-get update -qq && install; }
