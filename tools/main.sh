#!/bin/sh
# Sets up what is missing, builds the package and plans a trial: the
# textbook Parashar setting (alpha 0.1, beta 0.2, p0 0.1, p1 = p2 = 0.3)
# with at most 60 patients, and a Jones design for a fixed stage 1.
#   TARNWICK_BUILD  build folder (default: build)
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
export TARNWICK_BUILD="${TARNWICK_BUILD:-$here/build}"
"$here/tools/setup.sh"
"$here/tools/install.sh"
R_LIBS="$TARNWICK_BUILD/lib" Rscript "$here/tools/main.R"
