#!/bin/sh
# Builds and installs the package from a copy of the work tree, so that
# builds in several folders at once do not share object files.
#   TARNWICK_BUILD  folder for the copy and the library (default: build)
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNWICK_BUILD:-$here/build}"
mkdir -p "$build/lib"
rm -rf "$build/pkg"
mkdir -p "$build/pkg"
tar -C "$here" --exclude=./build --exclude=./.git --exclude='*.o' \
  --exclude='*.so' --exclude=./src/Makevars --exclude=./src/scythe-patched \
  --exclude='*.Rcheck' -cf - . | tar -C "$build/pkg" -xf -
R CMD INSTALL --preclean --no-multiarch -l "$build/lib" "$build/pkg" \
  > "$build/install.log" 2>&1 || { cat "$build/install.log"; exit 1; }
echo "install: tarnwick installed in $build/lib"
