#!/bin/sh
# Regenerates the help pages (man/) and NAMESPACE from the roxygen2
# comments in R/. A developer's tool: the generated files are committed, so
# neither building nor testing the package needs roxygen2.
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
if ! dpkg-query -W -f='${Status}' r-cran-roxygen2 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends r-cran-roxygen2
fi
cd "$here"
# The R code is sourced, not loaded as an installed package, so the
# compiled library need not be built first.
Rscript -e 'roxygen2::roxygenise(roclets = c("rd", "namespace"), load_code = roxygen2::load_source)'
