#!/bin/sh
# Checks that no #include of the library runs from a lower layer to a
# higher one. The layers, by the folders of src/: binomial/ and frame/ at
# the bottom, each of the other folders (a design family, inference/) above
# them and beside each other, and r/, the seam to R, on top. A file may
# include headers of its own folder and of the layers below; of include/,
# tarnwick.h anywhere above the bottom and tarnwick_entries.h only in r/.
#   check_layers.sh SRC INCLUDE
src="$1"
include="$2"
rank() {
  case "$1" in
    binomial | frame) echo 0 ;;
    r) echo 2 ;;
    *) echo 1 ;;
  esac
}
bad=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  [ "$folder" = scythe-patched ] && continue
  own=$(rank "$folder")
  for file in "$dir"*.h "$dir"*.cpp; do
    [ -f "$file" ] || continue
    for header in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
      if [ -f "$include/$header" ]; then
        case "$header" in
          tarnwick_entries.h) need=2 ;;
          *) need=1 ;;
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
