#!/bin/sh
# Builds the search benchmark against the library's sources and runs it.
#   TARNWICK_BUILD  build folder (default: build)
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNWICK_BUILD:-$here/build}"
export TARNWICK_BUILD="$build"
"$here/tools/setup.sh"
"$here/tools/install.sh" > /dev/null
src="$build/pkg/src"
sources=$(ls "$src"/host/*.cpp "$src"/jones/*.cpp "$src"/parashar/*.cpp |
  grep -v -e '/host/init.cpp' -e '/host/r_host.cpp' -e '/host/dinference.cpp' \
    -e '/host/djones_scenarios.cpp' -e '/host/dparashar_scenarios.cpp' \
    -e '/djones.cpp' -e '/dparashar.cpp' -e '_oc.cpp')
g++ -std=gnu++14 -O2 -fopenmp -DNDEBUG -I"$here/include" -I"$src/host" \
  -I"$src/jones" -I"$src/parashar" -isystem "$src/scythe-patched" \
  -fmacro-prefix-map="$src/scythe-patched/scythestat/=" \
  -I"$here/tests/reference" -o "$build/search_bench" "$here/bench/search_bench.cpp" \
  "$here/tests/reference/jones_fast_reference.cpp" \
  "$here/tests/reference/parashar_fast_reference.cpp" $sources
"$build/search_bench"
g++ -std=gnu++14 -O2 -fopenmp -DNDEBUG -I"$here/include" -I"$src/host" \
  -I"$src/jones" -I"$src/parashar" -isystem "$src/scythe-patched" \
  -fmacro-prefix-map="$src/scythe-patched/scythestat/=" \
  -o "$build/frame_bench" "$here/bench/frame_bench.cpp" $sources
echo
"$build/frame_bench"
echo
echo "Interrupt latency through R (time limits and SIGINTs, 1 thread and all cores)"
R_LIBS="$build/lib" Rscript "$here/tools/interrupts.R" 40 3 | grep -E "threads, from|ended as"
