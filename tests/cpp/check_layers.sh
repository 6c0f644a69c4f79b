#!/bin/sh
# Checks that no #include of the library runs from a lower layer to a
# higher one. The layers are those of src/folders.txt: binomial/ and
# design/ at the bottom, the frame above them, each of the other folders (a
# design family, inference/) above the frame and beside each other, and r/,
# the seam to R, on top. A file may include headers of its own folder and
# of the layers below; of include/, tarnwick.h from the families' layer up
# and tarnwick_entries.h only in r/. Every folder of src/ must be listed.
#   check_layers.sh SRC INCLUDE
src="$1"
include="$2"
list="$src/folders.txt"
top=$(awk '!/^#/ && NF { if ($2 > top) top = $2 } END { print top + 0 }' "$list")
rank() {
  awk -v folder="$1" '!/^#/ && $1 == folder { print $2; found = 1 } END { if (!found) print -1 }' "$list"
}
bad=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  [ "$folder" = scythe-patched ] && continue
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then
    echo "layers: $folder/ is not listed in folders.txt"
    bad=1
    continue
  fi
  for file in "$dir"*.h "$dir"*.cpp; do
    [ -f "$file" ] || continue
    for header in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
      if [ -f "$include/$header" ]; then
        case "$header" in
          tarnwick_entries.h) need=$top ;;
          *) need=$((top - 1)) ;;
        esac
        if [ "$own" -lt "$need" ]; then
          echo "layers: $folder/$(basename "$file") includes include/$header"
          bad=1
        fi
        continue
      fi
      found=""
      for other in "$src"/*/; do
        [ -f "$other$header" ] && found=$(basename "$other")
      done
      if [ -z "$found" ]; then
        echo "layers: $folder/$(basename "$file") includes $header, which no folder holds"
        bad=1
      elif [ "$found" != "$folder" ] && [ "$(rank "$found")" -ge "$own" ]; then
        echo "layers: $folder/$(basename "$file") includes $found/$header, a layer not below its own"
        bad=1
      fi
    done
  done
done
[ "$bad" -eq 0 ] && echo "layers: every include runs to the file's own folder or a lower layer"
exit "$bad"
