#!/bin/sh
# Times the main searches of this tree against those of a baseline build,
# then builds the search benchmark against the library's sources and runs
# it.
#   TARNWICK_BUILD     build folder (default: build)
#   TARNWICK_BASELINE  the git revision of this repository to compare with
#                      (default: main; empty: no comparison)
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNWICK_BUILD:-$here/build}"
export TARNWICK_BUILD="$build"
"$here/tools/setup.sh"
"$here/tools/install.sh" > /dev/null

# Builds the package of revision $1 from its own tree into $build/$2;
# fails, building nothing, when $1 is empty or names no revision. Called as
# a condition, where set -e does not hold: a failed build ends the script.
build_revision() {
  [ -n "$1" ] && git -C "$here" rev-parse --verify -q "$1^{commit}" > /dev/null || return 1
  tree="$build/$2-tree"
  rm -rf "$tree"
  mkdir -p "$tree"
  git -C "$here" archive "$1" | tar -x -C "$tree" || exit 1
  TARNWICK_BUILD="$build/$2" sh "$tree/tools/install.sh" > /dev/null || exit 1
  rm -rf "$tree"
}

# The baseline's package, and both libraries timed in one R process, case
# by case in turns.
baseline="${TARNWICK_BASELINE-main}"
if build_revision "$baseline" baseline; then
  echo "Baseline: $baseline ($(git -C "$here" rev-parse --short "$baseline")); this tree: $(git -C "$here" rev-parse --short HEAD)"
  Rscript "$here/bench/before_after.R" "$build/baseline/lib/tarnwick/libs/tarnwick.so" \
    "$build/lib/tarnwick/libs/tarnwick.so"
  echo
elif [ -n "$baseline" ]; then
  echo "No revision $baseline to compare with; set TARNWICK_BASELINE."
  echo
fi
src="$build/pkg/src"
# The library without R: every folder of src/folders.txt but r/.
folders=$(awk -v src="$src" '!/^#/ && NF && $1 != "r" { print src "/" $1 }' "$src/folders.txt")
sources=$(for d in $folders; do ls "$d"/*.cpp; done)
includes=$(for d in $folders; do printf '%s ' "-I$d"; done)
g++ -std=gnu++14 -O2 -fopenmp -DNDEBUG -I"$here/include" $includes \
  -isystem "$src/scythe-patched" \
  -fmacro-prefix-map="$src/scythe-patched/scythestat/=" \
  -I"$here/tests/reference" -o "$build/search_bench" "$here/bench/search_bench.cpp" \
  "$here/tests/reference/jones_fast_reference.cpp" \
  "$here/tests/reference/parashar_fast_reference.cpp" $sources
"$build/search_bench"
g++ -std=gnu++14 -O2 -fopenmp -DNDEBUG -I"$here/include" $includes \
  -isystem "$src/scythe-patched" \
  -fmacro-prefix-map="$src/scythe-patched/scythestat/=" \
  -o "$build/frame_bench" "$here/bench/frame_bench.cpp" $sources
echo
"$build/frame_bench"
echo
echo "Interrupt latency through R (time limits and SIGINTs, 1 thread and all cores)"
R_LIBS="$build/lib" Rscript "$here/tools/interrupts.R" 40 3 | grep -E "threads, from|ended as"

# How the Parashar search's time grows with nmax (bench/growth.R), with the
# fast search of a reference revision (TARNWICK_REFERENCE, c958e86 by
# default: the search before it ran a smaller search first; empty: none)
# timed against this tree's at nmax 300.
reference="${TARNWICK_REFERENCE-c958e86}"
reference_lib=""
if build_revision "$reference" reference; then
  reference_lib="$build/reference/lib/tarnwick/libs/tarnwick.so"
  echo
  echo "Reference: $reference ($(git -C "$here" rev-parse --short "$reference"))"
fi
echo
Rscript "$here/bench/growth.R" "$build/lib/tarnwick/libs/tarnwick.so" $reference_lib
