#!/bin/sh
# Compares the library's dynamic symbol table with the exported surface.
#   check_exports.sh NM LIBRARY EXPECTED
# EXPECTED lists the demangled names, one a line, sorted in the C locale.
set -e
nm_program="$1"
library="$2"
expected="$3"
actual="$("$nm_program" -D -C --defined-only -j "$library" | LC_ALL=C sort)"
if printf '%s\n' "$actual" | diff -u "$expected" -; then
  echo "exported symbols: as expected"
else
  echo "exported symbols differ from $expected (- expected, + found)"
  exit 1
fi
