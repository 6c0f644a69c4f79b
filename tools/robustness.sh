#!/bin/sh
# Every robustness check in a row: the sanitizer runs (ASan+UBSan over the
# C++ and R suites, TSan over the threaded searches), memcheck on an R
# session, the 1000-call load run and the interrupt run. Ends with a
# "N passed, N failed" line; exits non-zero when any check failed.
#   TARNWICK_BUILD  build folder (default: build); each check has its own
#                   folder below it
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNWICK_BUILD:-$here/build}"
passed=0
failed=0
check() {
  name="$1"
  shift
  echo "== robustness: $name"
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "robustness: $name FAILED"; fi
}
check sanitizers env TARNWICK_SANITIZE_BUILD="$build/sanitize" sh "$here/tools/sanitize.sh"
check valgrind env TARNWICK_VALGRIND_BUILD="$build/valgrind" sh "$here/tools/valgrind.sh"
# The load and interrupt runs use the library that valgrind.sh installed,
# built with the package's own flags.
if [ -d "$build/valgrind/lib/tarnwick" ] || TARNWICK_BUILD="$build/valgrind" sh "$here/tools/install.sh"; then
  check load env R_LIBS="$build/valgrind/lib" Rscript "$here/tools/soak.R"
  check interrupts env R_LIBS="$build/valgrind/lib" Rscript "$here/tools/interrupts.R"
else
  failed=$((failed + 2))
fi
echo "robustness: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
