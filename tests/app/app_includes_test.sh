#!/usr/bin/env bash
# The command line is a client of the library: src/app includes the public interface (<brak/brak.hpp>),
# the command-line framework, the platform and the runtime, never a header of the engine, of the bigint
# layer or of the library's own inside. Also fails when the app's library links the engine by name.
# Usage: app_includes_test.sh <source root>
set -eu
root=$1
found=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](engine|bigint|lib)/' "$root"/src/app/*.cpp "$root"/src/app/*.hpp || true)
if [ -n "$found" ]; then
  echo "src/app includes headers below the public interface:"
  echo "$found"
  exit 1
fi
if grep -nE 'target_link_libraries\(brak_app[^)]*brak_(engine|bigint)' "$root"/src/app/CMakeLists.txt; then
  echo "brak_app links a layer below the library"
  exit 1
fi
