#!/usr/bin/env bash
# Every converter once per round on a generated raw file (50 MB unless given),
# timed beside `cat` writing the output it wrote to a file in the same folder
# (the converter's floor is writing its output, not reading it); the type-7 and type-8 record sorts
# beside GNU `sort -s` on the same converted table with the same key, and the
# voltage drop that sorts as it converts beside GNU sort plus cat. Prints
# the median wall time of the interleaved rounds and the ratio. Not a test: a
# measurement. Use an optimised build configured with -DKORVANE_BENCH=ON.
# Usage: bench/convert_vs_cat.sh [build dir] [MB] [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
MB="${2:-50}"
ROUNDS="${3:-5}"
RUNNER="$BUILD/bin/korvane_convert_run"
[ -x "$RUNNER" ] || { echo "convert_vs_cat: $RUNNER is not built (-DKORVANE_BENCH=ON)" >&2; exit 1; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" LC_ALL=C

seconds() { # command... -> wall seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}
copy() { cat "$1" > "$2"; } # over the last round's copy, as the converter over its output
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

KINDS="display daily minmax harmonics periodic type7 type8 type11 wcap vdrop vdropring"
printf '%-10s %10s %10s %8s\n' kind "convert s" "cat s" ratio
for kind in $KINDS; do
  "$RUNNER" gen "$kind" "$WORK/$kind.raw" "$MB"
  "$RUNNER" run "$kind" "$WORK/$kind.raw" "$WORK/$kind.out" # warm-up
  : > "$WORK/a"; : > "$WORK/b"
  for _ in $(seq "$ROUNDS"); do
    seconds "$RUNNER" run "$kind" "$WORK/$kind.raw" "$WORK/$kind.out" >> "$WORK/a"
    seconds copy "$WORK/$kind.out" "$WORK/copy" >> "$WORK/b"
  done
  rm -f "$WORK/copy"
  a=$(median < "$WORK/a"); b=$(median < "$WORK/b")
  awk -v k="$kind" -v a="$a" -v b="$b" 'BEGIN { printf "%-10s %10.3f %10.3f %8.1f\n", k, a, b, (b > 0 ? a / b : 0) }'
done

# The sorts on the converted tables (kept from above), against GNU sort.
sort_key() {
  if [ "$1" = 7 ]; then echo "-k1.7,1.8 -k1.4,1.5 -k1.1,1.2 -k1.10,1.11 -k1.13,1.14 -k1.16,1.17"
  else echo "-k1.7,1.10 -k1.4,1.5 -k1.1,1.2 -k1.12,1.13 -k1.15,1.16 -k1.18,1.19"; fi
}
printf '%-10s %10s %10s %8s\n' sort "ours s" "GNU s" ratio
for type in 7 8; do
  table="$WORK/type$type.out"
  # shellcheck disable=SC2046
  : > "$WORK/a"; : > "$WORK/b"
  for _ in $(seq "$ROUNDS"); do
    cp "$table" "$WORK/copy"; rm -f "$WORK/sorted"
    seconds "$RUNNER" run "sort$type" "$WORK/copy" "$WORK/sorted" >> "$WORK/a"
    # shellcheck disable=SC2046
    seconds sort -s -t '|' $(sort_key "$type") -o "$WORK/gnu" "$table" >> "$WORK/b"
  done
  a=$(median < "$WORK/a"); b=$(median < "$WORK/b")
  awk -v k="type $type" -v a="$a" -v b="$b" 'BEGIN { printf "%-10s %10.3f %10.3f %8.2f\n", k, a, b, (b > 0 ? a / b : 0) }'
done

# The voltage drop on a table wholly out of time order sorts its records as
# it converts them: beside GNU sort of the converted table on the same key
# plus cat writing it (cat standing in, from below, for the converter alone).
VDROP_KEY="-k1.7,1.8 -k1.4,1.5 -k1.1,1.2 -k1.10,1.11 -k1.13,1.14 -k1.16,1.17 -k1.19,1.21 -k1.25,1.25"
printf '%-10s %10s %10s %8s\n' sorting "ours s" "GNU+cat s" ratio
: > "$WORK/a"; : > "$WORK/b"; : > "$WORK/c"
for _ in $(seq "$ROUNDS"); do
  seconds "$RUNNER" run vdrop "$WORK/vdrop.raw" "$WORK/vdrop.out" >> "$WORK/a"
  # shellcheck disable=SC2086
  seconds sort -s -t '|' $VDROP_KEY -o "$WORK/gnu" "$WORK/vdrop.out" >> "$WORK/b"
  seconds copy "$WORK/vdrop.out" "$WORK/copy" >> "$WORK/c"
done
a=$(median < "$WORK/a"); b=$(median < "$WORK/b"); c=$(median < "$WORK/c")
awk -v a="$a" -v b="$b" -v c="$c" 'BEGIN { printf "%-10s %10.3f %10.3f %8.2f\n", "vdrop", a, b + c, (b + c > 0 ? a / (b + c) : 0) }'
