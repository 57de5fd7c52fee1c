#!/usr/bin/env bash
# Fails when a source file includes a folder above its own layer, a sibling
# subsystem, or (outside ui/ and app/main/) a window folder or a wx header.
# Layers, from the ground up:
#   platform < state < instrument < variables < link < engine
#   < liveview, setup, memory, download < app
# A ui/ folder may also include its own folder and lower ui/ folders. The
# loaders stand on platform/ alone.
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

rank() {
  case $1 in
    platform) echo 0 ;; state) echo 1 ;; instrument) echo 2 ;; variables) echo 3 ;;
    link) echo 4 ;; engine) echo 5 ;; liveview | setup | memory | download) echo 6 ;;
    app) echo 7 ;; *) echo -1 ;;
  esac
}

bad=0
for top in platform state instrument variables link engine liveview setup memory download app; do
  [ -d "$top" ] || continue
  own=$(rank "$top")
  while IFS= read -r file; do
    gui=0
    case $file in */ui/* | app/main/*) gui=1 ;; esac
    while IFS=: read -r line inc; do
      inc=${inc#*\"}; inc=${inc%%\"*}
      if [[ $inc == wx/* ]]; then
        [ $gui = 1 ] || { echo "$file:$line: headless file includes <$inc>"; bad=1; }
        continue
      fi
      dir=${inc%%/*}
      [ "$dir" != "$inc" ] || continue
      r=$(rank "$dir")
      [ "$r" -ge 0 ] || continue
      if [ $gui = 0 ] && [[ $inc == */ui/* ]]; then
        echo "$file:$line: headless file includes window code \"$inc\""; bad=1
      elif [ "$dir" != "$top" ] && [ "$r" -ge "$own" ]; then
        echo "$file:$line: $top/ includes \"$inc\" from a folder not below it"; bad=1
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" |
             sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1:"\2"/')
  done < <(find "$top" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done
if [ -d loaders ]; then
  while IFS=: read -r file line inc; do
    inc=${inc#*\"}; inc=${inc%%\"*}
    dir=${inc%%/*}
    if [ "$(rank "$dir")" -gt 0 ]; then
      echo "$file:$line: a loader includes \"$inc\" (loaders stand on platform/ alone)"; bad=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' loaders --include='*.h' --include='*.cpp')
fi
[ $bad = 0 ] && echo "layer order kept"
exit $bad
