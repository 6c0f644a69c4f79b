#!/bin/sh
# Builds the source tarball from a copy of the work tree and runs
# R CMD check --no-manual on it, so that the check sees only what a user's
# tarball holds and builds in several folders at once do not collide.
#   TARNWICK_BUILD  folder for the copy, the tarball and the check
#                   (default: build)
# Exits non-zero when the build fails or the check ends with an ERROR or a
# WARNING; NOTEs pass.
set -e
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARNWICK_BUILD:-$here/build}"
work="$build/check"
rm -rf "$work"
mkdir -p "$work/tarnwick"
tar -C "$here" --exclude=./build --exclude=./.git --exclude='*.o' \
  --exclude='*.so' --exclude=./src/Makevars --exclude=./src/scythe-patched \
  --exclude='*.Rcheck' --exclude='*.tar.gz' -cf - . | tar -C "$work/tarnwick" -xf -

cd "$work"
echo "== R CMD build"
R CMD build --no-manual tarnwick > build.log 2>&1 || { cat build.log; exit 1; }
tarball="$(ls tarnwick_*.tar.gz)"

echo "== R CMD check --no-manual $tarball"
status=0
R CMD check --no-manual "$tarball" > check.log 2>&1 || status=$?
# The findings, with the lines that explain them.
grep -A12 -E '\.\.\. (NOTE|WARNING|ERROR)$' check.log || true
summary="$(grep '^Status:' check.log || true)"
echo "check: ${summary:-no status line}; log in $work/check.log"
if [ "$status" -ne 0 ] || [ -z "$summary" ]; then
  tail -40 check.log
  exit 1
fi
case "$summary" in
  *ERROR*|*WARNING*) exit 1 ;;
esac
