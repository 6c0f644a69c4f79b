#!/bin/sh
# Builds and installs the package from a copy of the work tree, so that
# builds in several folders at once do not share object files, with its
# vignette built.
#   TARNWICK_BUILD      folder for the copy and the library (default: build)
#   TARNWICK_VIGNETTES  0 to install without building the vignette
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNWICK_BUILD:-$here/build}"
mkdir -p "$build/lib"
rm -rf "$build/pkg"
mkdir -p "$build/pkg"
tar -C "$here" --exclude=./build --exclude=./.git --exclude='*.o' \
  --exclude='*.so' --exclude=./src/Makevars --exclude=./src/scythe-patched \
  --exclude='*.Rcheck' --exclude=./inst/doc -cf - . | tar -C "$build/pkg" -xf -
R CMD INSTALL --preclean --no-multiarch -l "$build/lib" "$build/pkg" \
  > "$build/install.log" 2>&1 || { cat "$build/install.log"; exit 1; }

# R CMD INSTALL of a source tree builds no vignette, and R CMD build would
# compile the library a second time. The vignette is knitted with the
# package just installed into the copy's inst/doc, and the copy installed
# again: its objects and Makevars are still there, so nothing recompiles,
# and the installed package lists the vignette.
if [ "${TARNWICK_VIGNETTES:-1}" != 0 ]; then
  mkdir -p "$build/pkg/inst/doc"
  if R_LIBS="$build/lib${R_LIBS:+:$R_LIBS}" Rscript -e '
      args <- commandArgs(TRUE)
      for (f in list.files(args[1], pattern = "[.]Rmd$", full.names = TRUE)) {
        out <- tools::buildVignette(f, dir = args[2], quiet = TRUE)
        file.copy(f, args[2], overwrite = TRUE)
      }' "$build/pkg/vignettes" "$build/pkg/inst/doc" > "$build/vignette.log" 2>&1 &&
    R CMD INSTALL --no-configure --no-multiarch -l "$build/lib" "$build/pkg" \
      >> "$build/install.log" 2>&1; then
    :
  else
    echo "install: the vignette was not built (see $build/vignette.log and $build/install.log)" >&2
  fi
fi
echo "install: tarnwick installed in $build/lib"
