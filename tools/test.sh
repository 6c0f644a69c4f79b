#!/bin/sh
# Sets up what is missing, builds the package and runs every test: the C++
# tests of the calculators and the search frame, the R tests, then the
# planner app in headless Chromium.
#   TARNWICK_BUILD  build folder (default: build)
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNWICK_BUILD:-$here/build}"
export TARNWICK_BUILD="$build"

"$here/tools/setup.sh"
"$here/tools/install.sh"

echo "== C++ tests"
cmake -S "$here/tests/cpp" -B "$build/cpp" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_LIBRARY="$build/lib/tarnwick/libs/tarnwick.so" \
  -DSCYTHE_PATCHED="$build/pkg/src/scythe-patched" > "$build/cmake.log" 2>&1 \
  || { cat "$build/cmake.log"; exit 1; }
cmake --build "$build/cpp" -j "$(nproc)" > "$build/cpp-build.log" 2>&1 \
  || { cat "$build/cpp-build.log"; exit 1; }
(cd "$build/cpp" && ctest --output-on-failure -j "$(nproc)")

echo "== R tests"
R_LIBS="$build/lib" Rscript "$here/tools/run-testthat.R" "$here/tests/testthat"

echo "== Planner app in a browser"
sh "$here/tools/browser-test.sh"
