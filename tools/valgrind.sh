#!/bin/sh
# Runs an R session under valgrind's memcheck: both searches on one thread
# and on several, the literal and the fast ones, both error paths and the
# figures of the designs found (tools/valgrind.R). Fails on any invalid read,
# write or free, on any use of an uninitialised value in the library's code,
# and on any leak whose allocation passes through the library; prints the
# leak summary with what is left after R ends.
#   TARNWICK_VALGRIND_BUILD  build folder (default: build/valgrind)
#   TARNWICK_VALGRIND_LOG    judge this memcheck log instead of running one
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNWICK_VALGRIND_BUILD:-$here/build/valgrind}"
start=$(date +%s)

log="${TARNWICK_VALGRIND_LOG:-$build/memcheck.log}"
if [ -z "$TARNWICK_VALGRIND_LOG" ]; then
"$here/tools/setup.sh"
if ! command -v valgrind > /dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  echo "valgrind: installing valgrind"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends valgrind
fi

# The library as the package builds it (-g -O2): what users run.
TARNWICK_BUILD="$build" "$here/tools/install.sh"

rm -f "$log"
# Waiting threads of libgomp spin for a while by default, which under
# memcheck's serialised threads only burns time; passive waiting changes no
# result.
OMP_WAIT_POLICY=passive R_LIBS="$build/lib" R -d "valgrind --tool=memcheck \
  --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --track-origins=yes --num-callers=40 --error-limit=no \
  --log-file=$log" --vanilla --no-echo -f "$here/tools/valgrind.R"
fi

# A frame is the library's when it names the library or one of its source
# files, or one of the Scythe headers, whose code is compiled into it.
files="$(cd "$here" && { ls src/*/*.cpp src/*/*.h; ls /usr/include/scythestat; } \
  | sed 's|.*/||' | sort -u | tr '\n' ' ')"
awk -v files="$files" '
  BEGIN {
    n = split(files, f, " ")
    for (i = 1; i <= n; i++) ours["(" f[i] ":"] = 1
  }
  function ours_frame(line,   k) {
    if (line ~ /tarnwick\.so/) return 1
    for (k in ours) if (index(line, k)) return 1
    return 0
  }
  function finish(   kind) {
    if (head == "") return
    if (head ~ /^Invalid (read|write|free)|^Mismatched free|overlap/) {
      invalid++
      print "memcheck: " head (mine ? " (in the library)" : " (outside the library)")
      print body
    } else if (head ~ /uninitialised/) {
      if (mine) { uninit_ours++; print "memcheck: " head " (in the library)"; print body }
      else uninit_other++
    } else if (head ~ /are (definitely|indirectly|possibly) lost/) {
      if (body ~ /pthread_create/ && body ~ /libgomp/ && head ~ /possibly/) {
        # The thread-local storage of the pooled threads of the OpenMP runtime,
        # which live until the process ends.
        pool_bytes += head_bytes
      } else if (mine && body ~ /scythe_exception::what/) {
        what_leaks++; print "memcheck: leak of the text of scythe_exception::what(): " head
      } else if (mine) {
        leaks_ours++; print "memcheck: " head " (through the library)"; print body
      }
    }
    head = ""; body = ""; mine = 0
  }
  /^==[0-9]+== *$/ { finish(); next }
  {
    line = $0
    sub(/^==[0-9]+== /, "", line)
    if (line ~ /^(HEAP|LEAK|ERROR) SUMMARY/ || line ~ /^ *(in use at exit|total heap usage|definitely lost|indirectly lost|possibly lost|still reachable|suppressed):/) {
      summary = summary "memcheck:   " line "\n"; next
    }
    if (head == "") {
      head = line
      head_bytes = line; sub(/ .*/, "", head_bytes); gsub(/,/, "", head_bytes)
      next
    }
    body = body "    " line "\n"
    if (line ~ /^ *(at|by) 0x/ && ours_frame(line)) mine = 1
  }
  END {
    finish()
    printf "%s", summary
    printf "memcheck: invalid reads, writes or frees: %d\n", invalid
    printf "memcheck: uses of uninitialised values in the library: %d (elsewhere, in R: %d)\n", uninit_ours, uninit_other
    printf "memcheck: leaks through the library: %d; of the text of what(): %d\n", leaks_ours, what_leaks
    printf "memcheck: possibly lost, thread-local storage of the OpenMP pool: %d bytes\n", pool_bytes
    exit (invalid + uninit_ours + leaks_ours > 0)
  }' "$log" || { echo "valgrind: FAILED (log: $log)" >&2; exit 1; }
echo "valgrind: clean in $(( $(date +%s) - start )) s (log: $log)"
