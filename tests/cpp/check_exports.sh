#!/bin/sh
# Compares the library's dynamic symbol table with the exported surface: the
# names of the entry-point list and the calculators' demangled names.
#   check_exports.sh NM LIBRARY ENTRY_POINTS CALCULATORS
# ENTRY_POINTS is src/r/entry_points.txt (# lines are comments);
# CALCULATORS lists demangled names, one a line.
set -e
nm_program="$1"
library="$2"
entry_points="$3"
calculators="$4"
expected="$({ awk '!/^#/ && NF { print $1 }' "$entry_points"; cat "$calculators"; } | LC_ALL=C sort)"
actual="$("$nm_program" -D -C --defined-only -j "$library" | LC_ALL=C sort)"
if [ "$expected" = "$actual" ]; then
  echo "exported symbols: as expected"
else
  echo "exported symbols differ from $entry_points and $calculators (- expected, + found)"
  listed="$(mktemp)"
  printf '%s\n' "$expected" > "$listed"
  printf '%s\n' "$actual" | diff -u "$listed" - || true
  rm -f "$listed"
  exit 1
fi
