#!/usr/bin/env bash
# CPU use of korvane32 while it polls the instrument simulator for 30 s over
# a pseudo-terminal, then of a bare wx app with a 10 ms timer (korvane_wx_timer,
# when built) for as long, as the yardstick. With "idle" nothing answers the
# program. Not a test: a measurement.
# Usage: bench/link_cpu.sh [build dir] [seconds] [idle]
# Needs socat and Xvfb; use an optimised build (e.g. -DCMAKE_BUILD_TYPE=Release).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
SECONDS_TO_MEASURE="${2:-30}"
MODE="${3:-poll}"
for program in korvane32 korvane_sim; do
  [ -x "$BUILD/bin/$program" ] || { echo "link_cpu: $BUILD/bin/$program is not built" >&2; exit 1; }
done
BUILD="$(cd "$BUILD" && pwd)"
command -v socat >/dev/null || { echo "link_cpu: socat is not installed" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "link_cpu: Xvfb is not installed" >&2; exit 1; }

RUN="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$RUN"
}
trap cleanup EXIT
mkdir -p "$RUN/config/korvane" "$RUN/state"
: > "$RUN/requests.log"

DISPLAY_NUMBER=$((90 + RANDOM % 400))
Xvfb ":$DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.05; done

socat pty,raw,echo=0,ignoreeof,link="$RUN/com1" pty,raw,echo=0,ignoreeof,link="$RUN/instrument" 2>/dev/null &
PIDS+=($!)
for _ in $(seq 100); do [ -e "$RUN/com1" ] && [ -e "$RUN/instrument" ] && break; sleep 0.05; done
if [ "$MODE" != idle ]; then
  "$BUILD/bin/korvane_sim" --pty "$RUN/instrument" --serial TXA000123 --release 2.15 --log "$RUN/requests.log" &
  PIDS+=($!)
fi
printf '[COM PORTS]\r\nCOM1=%s\r\n' "$RUN/com1" > "$RUN/config/korvane/kor_vane.ini"
sleep 0.5

DISPLAY=":$DISPLAY_NUMBER" XDG_CONFIG_HOME="$RUN/config" XDG_STATE_HOME="$RUN/state" KORVANE_PROGRAM_DIR="$BUILD/bin" \
  "$BUILD/bin/korvane32" -c ser com1,115200,n -s TXA000123 >/dev/null 2>&1 &
KPID=$!
PIDS+=($KPID)
sleep 3 # start-up is not measured
kill -0 "$KPID" 2>/dev/null || { echo "link_cpu: korvane32 did not start" >&2; exit 2; }

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
HZ=$(getconf CLK_TCK)
T0=$(cpu_ticks "$KPID")
R0=$(wc -l < "$RUN/requests.log" 2>/dev/null || echo 0)
START=$(date +%s.%N)
sleep "$SECONDS_TO_MEASURE"
T1=$(cpu_ticks "$KPID")
END=$(date +%s.%N)
R1=$(wc -l < "$RUN/requests.log" 2>/dev/null || echo 0)

awk -v t0="$T0" -v t1="$T1" -v hz="$HZ" -v s="$START" -v e="$END" -v r="$((R1 - R0))" 'BEGIN {
  wall = e - s; cpu = (t1 - t0) / hz;
  printf "korvane32: %.2f s CPU in %.1f s = %.2f %% of one core; %d requests answered by the simulator (%.1f/s)\n",
         cpu, wall, 100 * cpu / wall, r, r / wall
}'
if [ "$MODE" != idle ] && [ "$((R1 - R0))" -eq 0 ]; then
  echo "link_cpu: korvane32 sent nothing: is the link timer started by the main window?" >&2
  exit 2
fi

# The yardstick under the same display, for as long.
if [ -x "$BUILD/bin/korvane_wx_timer" ]; then
  kill "$KPID" 2>/dev/null || true
  DISPLAY=":$DISPLAY_NUMBER" "$BUILD/bin/korvane_wx_timer" >/dev/null 2>&1 &
  TPID=$!
  PIDS+=($TPID)
  sleep 3
  B0=$(cpu_ticks "$TPID")
  START=$(date +%s.%N)
  sleep "$SECONDS_TO_MEASURE"
  B1=$(cpu_ticks "$TPID")
  END=$(date +%s.%N)
  awk -v t0="$T0" -v t1="$T1" -v b0="$B0" -v b1="$B1" -v hz="$HZ" -v s="$START" -v e="$END" 'BEGIN {
    wall = e - s; cpu = (b1 - b0) / hz;
    printf "bare wx 10 ms timer: %.2f s CPU in %.1f s = %.2f %% of one core; korvane32 / timer = %.2f\n",
           cpu, wall, 100 * cpu / wall, (b1 > b0 ? (t1 - t0) / (b1 - b0) : 0)
  }'
fi
