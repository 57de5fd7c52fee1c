#!/usr/bin/env bash
# CPU use of korvane32 while it polls the instrument simulator over a
# pseudo-terminal, against a bare wx app with a 10 ms timer (korvane_wx_timer)
# under the same display as the yardstick, ROUNDS times, each measured for
# SECONDS after a 3 s start-up; the medians are printed.
# "together" (the default) runs the two at the same time, each on a processor
# of its own (swapped every round), so that both see the same minute of the
# machine: on a virtual machine the cost of a wake-up drifts from one window to
# the next by more than the difference being measured, and one processor may
# cost more than another: the figure to read is the median over pairs of
# rounds, which use the two processors both ways round. "apart" runs them in
# turn, the order turning every round.
# With "idle" nothing answers the program. Not a test: a measurement.
# Usage: bench/link_cpu.sh [build dir] [seconds] [poll|idle] [rounds] [together|apart]
# Needs socat and Xvfb; use an optimised build (e.g. -DCMAKE_BUILD_TYPE=Release).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
SECONDS_TO_MEASURE="${2:-30}"
MODE="${3:-poll}"
ROUNDS="${4:-1}"
HOW="${5:-together}"
case "$HOW" in together|apart) ;; *) echo "link_cpu: say together or apart, not $HOW" >&2; exit 1 ;; esac
for program in korvane32 korvane_sim korvane_wx_timer; do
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

# The first two processors this script may use, one for each program; the
# display, the link and the simulator keep to the others when there are any.
mapfile -t CPUS < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0))[:2], sep="\n")')
REST="$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[2:])))')"
aside() { [ -n "$REST" ] && taskset -a -p -c "$REST" "$1" >/dev/null; return 0; }

DISPLAY_NUMBER=$((90 + RANDOM % 400))
Xvfb ":$DISPLAY_NUMBER" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
PIDS+=($!)
aside $!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break; sleep 0.05; done

socat pty,raw,echo=0,ignoreeof,link="$RUN/com1" pty,raw,echo=0,ignoreeof,link="$RUN/instrument" 2>/dev/null &
PIDS+=($!)
aside $!
for _ in $(seq 100); do [ -e "$RUN/com1" ] && [ -e "$RUN/instrument" ] && break; sleep 0.05; done
if [ "$MODE" != idle ]; then
  "$BUILD/bin/korvane_sim" --pty "$RUN/instrument" --serial TXA000123 --release 2.15 --log "$RUN/requests.log" &
  PIDS+=($!)
  aside $!
fi
printf '[COM PORTS]\r\nCOM1=%s\r\n' "$RUN/com1" > "$RUN/config/korvane/kor_vane.ini"
sleep 0.5

# Nanoseconds the process has run on a processor (the scheduler's own count,
# finer than the clock ticks of /proc/PID/stat).
cpu_ns() { awk '{ print $1 }' "/proc/$1/schedstat"; }

# measure PID: "<cpu ns> <wall ns>" over SECONDS_TO_MEASURE.
measure() {
  local c0 c1 w0 w1
  c0=$(cpu_ns "$1"); w0=$(date +%s%N)
  sleep "$SECONDS_TO_MEASURE"
  c1=$(cpu_ns "$1"); w1=$(date +%s%N)
  echo "$((c1 - c0)) $((w1 - w0))"
}


start_korvane() {
  DISPLAY=":$DISPLAY_NUMBER" XDG_CONFIG_HOME="$RUN/config" XDG_STATE_HOME="$RUN/state" KORVANE_PROGRAM_DIR="$BUILD/bin" \
    "$BUILD/bin/korvane32" -c ser com1,115200,n -s TXA000123 >/dev/null 2>&1 &
  KPID=$!
  PIDS+=("$KPID")
}
start_timer() {
  DISPLAY=":$DISPLAY_NUMBER" "$BUILD/bin/korvane_wx_timer" >/dev/null 2>&1 &
  TPID=$!
  PIDS+=("$TPID")
}
# pin PID CPU: every thread of PID onto one processor.
pin() { [ "${#CPUS[@]}" -ge 2 ] && taskset -a -p -c "$2" "$1" >/dev/null; return 0; }

RESULTS="$RUN/results"
: > "$RESULTS"
# One side measured after the other; the order turns every round, so that a
# drift of the machine's load weighs on both sides alike.
run_korvane() {
  R0=$(wc -l < "$RUN/requests.log")
  start_korvane
  sleep 3 # start-up is not measured
  kill -0 "$KPID" 2>/dev/null || { echo "link_cpu: korvane32 did not start" >&2; exit 2; }
  read -r KCPU KWALL < <(measure "$KPID")
  R1=$(wc -l < "$RUN/requests.log")
  kill "$KPID" 2>/dev/null || true
  wait "$KPID" 2>/dev/null || true
  if [ "$MODE" != idle ] && [ "$((R1 - R0))" -eq 0 ]; then
    echo "link_cpu: korvane32 sent nothing: is the link timer started by the main window?" >&2
    exit 2
  fi
}
run_timer() {
  start_timer
  sleep 3
  kill -0 "$TPID" 2>/dev/null || { echo "link_cpu: korvane_wx_timer did not start" >&2; exit 2; }
  read -r TCPU TWALL < <(measure "$TPID")
  kill "$TPID" 2>/dev/null || true
  wait "$TPID" 2>/dev/null || true
}

if [ "$HOW" = together ]; then
  start_korvane
  start_timer
  sleep 3
  for pid in "$KPID" "$TPID"; do
    kill -0 "$pid" 2>/dev/null || { echo "link_cpu: a program did not start" >&2; exit 2; }
  done
fi

for round in $(seq "$ROUNDS"); do
  if [ "$HOW" = together ]; then
    if [ $((round % 2)) -eq 1 ]; then
      pin "$KPID" "${CPUS[0]:-0}"; pin "$TPID" "${CPUS[1]:-0}"
    else
      pin "$KPID" "${CPUS[1]:-0}"; pin "$TPID" "${CPUS[0]:-0}"
    fi
    R0=$(wc -l < "$RUN/requests.log")
    k0=$(cpu_ns "$KPID"); t0=$(cpu_ns "$TPID"); w0=$(date +%s%N)
    sleep "$SECONDS_TO_MEASURE"
    k1=$(cpu_ns "$KPID"); t1=$(cpu_ns "$TPID"); w1=$(date +%s%N)
    R1=$(wc -l < "$RUN/requests.log")
    KCPU=$((k1 - k0)); TCPU=$((t1 - t0)); KWALL=$((w1 - w0)); TWALL=$KWALL
    if [ "$MODE" != idle ] && [ "$((R1 - R0))" -eq 0 ]; then
      echo "link_cpu: korvane32 sent nothing: is the link timer started by the main window?" >&2
      exit 2
    fi
  elif [ $((round % 2)) -eq 1 ]; then
    run_korvane
    run_timer
  else
    run_timer
    run_korvane
  fi
  echo "$KCPU $KWALL $((R1 - R0)) $TCPU $TWALL" >> "$RESULTS"
  awk -v round="$round" '{
    printf "round %d: korvane32 %.2f %% of one core (%.1f requests/s), bare wx 10 ms timer %.2f %%, ratio %.2f\n",
           round, 100 * $1 / $2, $3 / ($2 / 1e9), 100 * $4 / $5, ($4 > 0 ? ($1 / $2) / ($4 / $5) : 0)
  }' <(tail -n 1 "$RESULTS")
done

# Medians over the rounds, the ratio taken round by round.
awk -v how="$HOW" '{ k[NR] = 100 * $1 / $2; t[NR] = 100 * $4 / $5; r[NR] = ($4 > 0 ? ($1 / $2) / ($4 / $5) : 0); q[NR] = $3 / ($2 / 1e9) }
function median(a, n,   i, j, x) {
  for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
END {
  # Together, a round and the next share the two processors the other way
  # round: the geometric mean of their ratios leaves out what a processor of
  # the virtual machine costs more than the other.
  if (how == "together" && NR >= 2) {
    for (i = 1; i + 1 <= NR; i += 2)
      p[++pairs] = (r[i] > 0 && r[i + 1] > 0) ? sqrt(r[i] * r[i + 1]) : 0
  }
  printf "median of %d rounds: korvane32 %.2f %% of one core (%.1f requests/s), bare wx 10 ms timer %.2f %%, korvane32 / timer %.2f\n",
         NR, median(k, NR), median(q, NR), median(t, NR), median(r, NR)
  if (pairs > 0)
    printf "median of %d pairs of rounds (both ways round on the two processors): korvane32 / timer %.2f\n", pairs, median(p, pairs)
}' "$RESULTS"
