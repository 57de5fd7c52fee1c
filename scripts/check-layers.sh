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

# One grep over the tree and one awk pass over its include lines.
tops=()
for top in platform state instrument variables link engine liveview setup memory download app; do
  [ -d "$top" ] && tops+=("$top")
done
{
  [ "${#tops[@]}" -gt 0 ] &&
    grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${tops[@]}"
  [ -d loaders ] &&
    grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' loaders
  true
} | LC_ALL=C sort -t: -k1,1 -k2,2n | awk '
function rank(d) {
  if (d == "platform") return 0; if (d == "state") return 1; if (d == "instrument") return 2
  if (d == "variables") return 3; if (d == "link") return 4; if (d == "engine") return 5
  if (d == "liveview" || d == "setup" || d == "memory" || d == "download") return 6
  if (d == "app") return 7
  return -1
}
{
  file = $0; sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2)
  line = rest; sub(/:.*/, "", line)
  text = substr(rest, length(line) + 2)
  if (!sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]/, "", text)) next
  if (!match(text, /[>"]/)) next
  inc = substr(text, 1, RSTART - 1)
  top = file; sub(/\/.*/, "", top)
  slash = index(inc, "/")
  dir = slash ? substr(inc, 1, slash - 1) : inc
  if (top == "loaders") {
    if (rank(dir) > 0) { print file ":" line ": a loader includes \"" inc "\" (loaders stand on platform/ alone)"; bad = 1 }
    next
  }
  gui = (index(file, "/ui/") > 0 || file ~ /^app\/main\//)
  if (inc ~ /^wx\//) {
    if (!gui) { print file ":" line ": headless file includes <" inc ">"; bad = 1 }
    next
  }
  if (!slash) next
  r = rank(dir)
  if (r < 0) next
  if (!gui && index(inc, "/ui/") > 0) { print file ":" line ": headless file includes window code \"" inc "\""; bad = 1 }
  else if (dir != top && r >= rank(top)) { print file ":" line ": " top "/ includes \"" inc "\" from a folder not below it"; bad = 1 }
}
END {
  if (bad) exit 1
  print "layer order kept"
}'
