#!/bin/sh
# Installs, from Debian's archive, what building and testing tarnwick needs
# and is not yet on the machine.
set -e
# The planner app (tarnwick_app()) needs shiny, callr, jsonlite and later; its
# browser test (tools/browser-test.sh) chromium, its driver and Selenium.
packages="r-base-dev libscythestat-dev r-cran-testthat cmake g++ make
  libgtest-dev r-cran-knitr r-cran-rmarkdown pandoc valgrind
  r-cran-parallelly r-cran-future r-cran-future.apply r-cran-progressr
  r-cran-future.batchtools r-cran-batchtools slurm-wlm munge
  r-cran-shiny r-cran-callr r-cran-jsonlite r-cran-later chromium chromium-driver
  python3-selenium"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
    || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "setup: installing$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
