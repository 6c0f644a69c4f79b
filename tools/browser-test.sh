#!/bin/sh
# Runs the planner app in a real browser: tests/browser/test_app.py starts
# tarnwick_app() on a local port, drives headless Chromium through Selenium
# and checks the rendered pages. It installs nothing: it uses the package
# that tools/install.sh (or tools/test.sh) built in $TARNWICK_BUILD, and
# Debian's chromium, chromium-driver and python3-selenium (tools/setup.sh).
# Screenshots and the app's log go to $TARNWICK_BUILD/browser/.
#   TARNWICK_BUILD       build folder (default: build)
#   TARNWICK_CHROMIUM    the browser (default: chromium on PATH)
#   TARNWICK_CHROMEDRIVER  its driver (default: chromedriver on PATH)
#   TARNWICK_BROWSER_RUNS  runs in a row (default 1): it stops at the first
#     failed run and ends with "browser-test: K of N runs passed"; each
#     run's output goes to $TARNWICK_BUILD/browser/run-<i>.log
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNWICK_BUILD:-$here/build}"
if [ ! -d "$build/lib/tarnwick" ]; then
  echo "browser-test: no tarnwick in $build/lib; run tools/install.sh first" >&2
  exit 1
fi
export TARNWICK_BUILD="$build"
runs="${TARNWICK_BROWSER_RUNS:-1}"
if [ "$runs" = 1 ]; then
  R_LIBS="$build/lib" exec /usr/bin/python3 "$here/tests/browser/test_app.py"
fi
mkdir -p "$build/browser"
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  log="$build/browser/run-$i.log"
  if ! R_LIBS="$build/lib" /usr/bin/python3 "$here/tests/browser/test_app.py" \
      > "$log" 2>&1; then
    cat "$log"
    echo "browser-test: $((i - 1)) of $runs runs passed; run $i failed ($log)"
    exit 1
  fi
  echo "browser-test: run $i: $(tail -n 1 "$log")"
done
echo "browser-test: $runs of $runs runs passed"
