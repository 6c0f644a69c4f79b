#!/bin/sh
# Runs every test under the sanitizers:
#  1. AddressSanitizer + UndefinedBehaviorSanitizer: the package and the C++
#     tests built with both; the C++ tests run (with LeakSanitizer too), and
#     the whole R suite runs in an R whose process has libasan preloaded.
#  2. ThreadSanitizer: the C++ tests that drive the search frame and both
#     searches on several threads, built from the sources with
#     -fsanitize=thread; a canary first shows that the build sees races
#     between the threads of a region and no false ones around it.
# Any sanitizer report fails the run; suppressions, each with its reason,
# are in tests/sanitizer/.
#   sanitize.sh [asan|tsan]  one of the two runs only (default: both)
#   TARNWICK_SANITIZE_BUILD  build folder (default: build/sanitize)
#   TARNWICK_JOBS            parallel build and test jobs (default: 4)
set -e
runs="${1:-asan tsan}"
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNWICK_SANITIZE_BUILD:-$here/build/sanitize}"
supp="$here/tests/sanitizer"
jobs="${TARNWICK_JOBS:-4}"
start=$(date +%s)

"$here/tools/setup.sh"

libasan="$(gcc -print-file-name=libasan.so)"
[ -f "$libasan" ] || { echo "sanitize: gcc's libasan.so was not found" >&2; exit 1; }

# Reports go to files, one per process, so that a report from a child
# process (R CMD INSTALL's test load, a test's own R session) is not lost
# in captured output; the run fails if any file holds one.
logs="$build/reports"
rm -rf "$logs"
mkdir -p "$logs"
fail_on_reports() {
  if ls "$logs"/* > /dev/null 2>&1; then
    for f in "$logs"/*; do echo "== $f"; cat "$f"; done
    echo "sanitize: FAILED: $1 gave sanitizer reports (above)" >&2
    exit 1
  fi
  echo "sanitize: $1: no sanitizer report"
}

# R leaks by design (objects held until the session ends), so leak checking
# is off wherever R runs; the C++ tests, which run without R, check leaks.
asan_common="halt_on_error=1:abort_on_error=0:detect_odr_violation=0:check_initialization_order=1:suppressions=$supp/asan.supp:log_path=$logs/asan"
ubsan_options="print_stacktrace=1:halt_on_error=0:suppressions=$supp/ubsan.supp:log_path=$logs/ubsan"

case "$runs" in *asan*) ;; *) skip_asan=yes ;; esac
if [ -z "$skip_asan" ]; then
echo "== ASan+UBSan: package"
sanflags="-fsanitize=address,undefined -fno-omit-frame-pointer"
mkdir -p "$build/asan"
# The flags reach R CMD INSTALL through a private Makevars file, which takes
# the place of the user's own for this build only.
cat > "$build/asan/Makevars" <<EOF
CXXFLAGS = -g -O1 $sanflags
CXX11FLAGS = -g -O1 $sanflags
CXX14FLAGS = -g -O1 $sanflags
CXX17FLAGS = -g -O1 $sanflags
LDFLAGS = $sanflags
EOF
# R CMD INSTALL loads the built library to test it, so it runs with the
# runtime preloaded as well; so do make and the compiler, which are not
# instrumented and are no part of what is tested: their reports are not
# collected.
LD_PRELOAD="$libasan" ASAN_OPTIONS="detect_leaks=0" \
  R_MAKEVARS_USER="$build/asan/Makevars" \
  TARNWICK_BUILD="$build/asan" "$here/tools/install.sh"
asan_library="$build/asan/lib/tarnwick/libs/tarnwick.so"
# The library really is instrumented, not built with the default flags.
nm -D "$asan_library" | grep -q "__asan_report_load" \
  || { echo "sanitize: $asan_library has no ASan instrumentation" >&2; exit 1; }
nm -D "$asan_library" | grep -q "__ubsan_handle" \
  || { echo "sanitize: $asan_library has no UBSan instrumentation" >&2; exit 1; }

echo "== ASan+UBSan: C++ tests"
cmake -S "$here/tests/cpp" -B "$build/asan/cpp" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_TIMEOUT_SCALE=5 \
  -DCMAKE_CXX_FLAGS="$sanflags" -DCMAKE_EXE_LINKER_FLAGS="$sanflags" \
  -DTARNWICK_LIBRARY="$asan_library" \
  -DSCYTHE_PATCHED="$build/asan/pkg/src/scythe-patched" \
  > "$build/asan/cmake.log" 2>&1 || { cat "$build/asan/cmake.log"; exit 1; }
cmake --build "$build/asan/cpp" -j "$jobs" > "$build/asan/cpp-build.log" 2>&1 \
  || { cat "$build/asan/cpp-build.log"; exit 1; }
(cd "$build/asan/cpp" &&
  ASAN_OPTIONS="detect_leaks=1:$asan_common" \
  LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="$ubsan_options" ctest --output-on-failure -j "$jobs")
fail_on_reports "the C++ tests"

echo "== ASan+UBSan: R tests"
LD_PRELOAD="$libasan" ASAN_OPTIONS="detect_leaks=0:$asan_common" \
  UBSAN_OPTIONS="$ubsan_options" R_LIBS="$build/asan/lib" \
  Rscript -e 'stopifnot(any(grepl("libasan", readLines("/proc/self/maps"))))'
LD_PRELOAD="$libasan" ASAN_OPTIONS="detect_leaks=0:$asan_common" \
  UBSAN_OPTIONS="$ubsan_options" R_LIBS="$build/asan/lib" \
  Rscript "$here/tools/run-testthat.R" "$here/tests/testthat"
fail_on_reports "the R tests"
fi

case "$runs" in *tsan*) ;; *) echo "sanitize: done in $(( $(date +%s) - start )) s"; exit 0 ;; esac

echo "== TSan: canary"
mkdir -p "$build/tsan"
tsan_options="halt_on_error=0:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
# libgomp is not built with TSan; the fork, barriers and join of each
# parallel region are stated to TSan by wrappers of libgomp's entries (see
# the file).
g++ -g -O1 -fsanitize=thread -c "$supp/tsan_openmp_edges.cpp" \
  -o "$build/tsan/tsan_openmp_edges.o"
tsan_link="-fsanitize=thread -fopenmp -Wl,--wrap=GOMP_parallel,--wrap=GOMP_barrier,--wrap=GOMP_loop_end $build/tsan/tsan_openmp_edges.o"
g++ -g -O1 -fopenmp -fsanitize=thread "$supp/tsan_canary.cpp" $tsan_link \
  -o "$build/tsan/tsan_canary"
TSAN_OPTIONS="$tsan_options" "$build/tsan/tsan_canary" race \
  > "$build/tsan/canary-race.log" 2>&1 || true
grep -q "WARNING: ThreadSanitizer: data race" "$build/tsan/canary-race.log" \
  || { cat "$build/tsan/canary-race.log"; echo "sanitize: TSan missed the canary's race" >&2; exit 1; }
TSAN_OPTIONS="$tsan_options" "$build/tsan/tsan_canary" clean \
  > "$build/tsan/canary-clean.log" 2>&1 \
  || { cat "$build/tsan/canary-clean.log"; echo "sanitize: TSan reported a race where there is none" >&2; exit 1; }
echo "sanitize: TSan canary: the race is reported, fork, barrier and join are not"

echo "== TSan: search frame and searches"
# The tests compile against the patched Scythe headers, which configure
# writes into the package's build copy; the ASan build's copy serves when
# it is there, else a plain install makes one.
if [ -d "$build/asan/pkg/src/scythe-patched" ]; then
  tsan_scythe="$build/asan/pkg/src/scythe-patched"
  tsan_library="$build/asan/lib/tarnwick/libs/tarnwick.so"
else
  TARNWICK_BUILD="$build/plain" "$here/tools/install.sh"
  tsan_scythe="$build/plain/pkg/src/scythe-patched"
  tsan_library="$build/plain/lib/tarnwick/libs/tarnwick.so"
fi
# Every C++ test program built from the sources; calculator_tests links the
# installed library instead, which is not built with TSan.
programs="$(cd "$here/tests/cpp" && ls *_tests.cpp | sed 's/\.cpp$//' | grep -v '^calculator_tests$')"
cmake -S "$here/tests/cpp" -B "$build/tsan/cpp" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_TIMEOUT_SCALE=5 \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="$tsan_link" \
  -DTARNWICK_LIBRARY="$tsan_library" -DSCYTHE_PATCHED="$tsan_scythe" \
  > "$build/tsan/cmake.log" 2>&1 || { cat "$build/tsan/cmake.log"; exit 1; }
for program in $programs; do
  cmake --build "$build/tsan/cpp" -j "$jobs" --target "$program" \
    > "$build/tsan/build-$program.log" 2>&1 \
    || { cat "$build/tsan/build-$program.log"; exit 1; }
done
# Any other libgomp entry that orders memory (critical, single, atomic,
# ordered, tasks, locks) would need its own edge for TSan: refuse to run
# without one.
unknown="$(find "$build/tsan/cpp" -name '*.o' -exec nm {} + | awk '$1 == "U" {print $2}' \
  | grep -E '^(GOMP_|omp_)' | sort -u \
  | grep -v -E '^(GOMP_parallel|GOMP_barrier|GOMP_loop_end|GOMP_loop_end_nowait|GOMP_loop(_nonmonotonic)?_(dynamic|guided|static|runtime)_(start|next)|omp_(set_num_threads|get_thread_num|get_num_threads|get_max_threads|get_thread_limit|get_num_procs|in_parallel))$' || true)"
if [ -n "$unknown" ]; then
  echo "sanitize: the code calls libgomp entries that tsan_openmp_edges.cpp does not annotate:" >&2
  echo "$unknown" >&2
  exit 1
fi
for program in $programs; do
  echo "-- $program"
  if ! TSAN_OPTIONS="$tsan_options" "$build/tsan/cpp/$program" \
      > "$build/tsan/$program.log" 2>&1; then
    grep -A40 "WARNING: ThreadSanitizer\|FAILED" "$build/tsan/$program.log" | head -200
    echo "sanitize: FAILED: $program under TSan (log: $build/tsan/$program.log)" >&2
    exit 1
  fi
  grep -E "^\[  PASSED  \]" "$build/tsan/$program.log"
done
echo "sanitize: TSan: no report"

echo "sanitize: all sanitizer runs clean in $(( $(date +%s) - start )) s"
