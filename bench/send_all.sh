#!/usr/bin/env bash
# "Send all" of the programming form against the instrument simulator on a
# pseudo-terminal, ROUNDS times, each round a fresh program (connection, the
# form's clock read, then the press): prints each round's time from the
# press to the job's end and the median, fastest and slowest. Not a test: a
# measurement.
# MODEL is kdx9300 (the demo's, WXAH00123 release 2.00), kdx50 (QXXA12345
# 1.00) or "<serial> <release>"; options after it go to the simulator (e.g.
# --repeat-answers, a line that repeats packets).
# Usage: bench/send_all.sh [build dir] [model] [rounds] [simulator option]...
# Needs socat and Xvfb; use an optimised build configured with
# -DKORVANE_BENCH=ON (korvane_send_all_run and korvane_sim).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
MODEL="${2:-kdx9300}"
ROUNDS="${3:-5}"
shift $(($# < 3 ? $# : 3))
case "$MODEL" in
  kdx9300) SERIAL=WXAH00123; RELEASE=2.00 ;;
  kdx50) SERIAL=QXXA12345; RELEASE=1.00 ;;
  *\ *) read -r SERIAL RELEASE <<<"$MODEL" ;;
  *) echo "send_all: model kdx9300, kdx50 or \"<serial> <release>\", not $MODEL" >&2; exit 1 ;;
esac
RUNNER="$BUILD/bin/korvane_send_all_run"
for program in korvane_send_all_run korvane_sim; do
  [ -x "$BUILD/bin/$program" ] || { echo "send_all: $BUILD/bin/$program is not built (-DKORVANE_BENCH=ON)" >&2; exit 1; }
done
command -v socat >/dev/null || { echo "send_all: socat is not installed" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "send_all: Xvfb is not installed" >&2; exit 1; }
SIM_ARGS=()
for option in "$@"; do SIM_ARGS+=(--sim "$option"); done

RUN="$(mktemp -d)"
XPID=""
cleanup() {
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$RUN"
}
trap cleanup EXIT

# The display server picks a free display number and writes it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$RUN/display" >/dev/null 2>&1 &
XPID=$!
DISPLAY_NUMBER=""
for _ in $(seq 200); do
  DISPLAY_NUMBER="$(tr -dc 0-9 < "$RUN/display")"
  [ -n "$DISPLAY_NUMBER" ] && break
  kill -0 "$XPID" 2>/dev/null || break
  sleep 0.05
done
[ -n "$DISPLAY_NUMBER" ] || { echo "send_all: Xvfb did not start" >&2; exit 2; }

: > "$RUN/seconds"
for round in $(seq "$ROUNDS"); do
  DISPLAY=":$DISPLAY_NUMBER" NO_AT_BRIDGE=1 TMPDIR="$RUN" \
    "$RUNNER" --serial "$SERIAL" --release "$RELEASE" ${SIM_ARGS[@]+"${SIM_ARGS[@]}"} > "$RUN/out" 2> "$RUN/err" || {
    echo "send_all: round $round failed" >&2
    cat "$RUN/out" "$RUN/err" >&2
    exit 2
  }
  echo "round $round: $(cat "$RUN/out")"
  sed -n 's/.* writes in \([0-9.]*\) s.*/\1/p' "$RUN/out" >> "$RUN/seconds"
done
sort -g "$RUN/seconds" | awk -v model="$MODEL" '{ v[NR] = $1 }
END {
  median = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%s, %d rounds: press to job end median %.3f s (fastest %.3f s, slowest %.3f s)\n", model, NR, median, v[1], v[NR]
}'
