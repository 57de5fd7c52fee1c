#!/usr/bin/env bash
# Starts the instrument simulator on a pseudo-terminal pair and korvane32
# connected to it on COM1, with settings of its own (your own settings stay
# untouched).
#   tests/sim/demo-sim.sh [build dir] [--model "<model>"] [korvane32 arguments]
#   tests/sim/demo-sim.sh --list
# Each model plays a whole instrument: its readings drift a little at every
# answer, its setup is filled in and its memory holds records to download
# (File > Memory data...). Ctrl+C or closing the window ends the demo.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The models the demo offers: model, serial number, release.
MODELS=(
  "KDX 9300|WXAH00123|2.00"
  "KDX 520|PXXI12345|1.00"
  "KDX 526|RXXI12345|2.00"
  "HVL 7100|DXXA12345|2.00"
  "HVL 2400|KXXA12345|1.11"
)

list_models() {
  printf '%-10s %-10s %s\n' model serial release
  for entry in "${MODELS[@]}"; do
    IFS='|' read -r model serial release <<<"$entry"
    printf '%-10s %-10s %s\n' "$model" "$serial" "$release"
  done
}

BUILD=build
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then BUILD="$1"; shift; fi
MODEL="KDX 9300"
ARGS=()
SIM_ARGS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --list) list_models; exit 0 ;;
    --model)
      if [ $# -lt 2 ]; then echo "demo-sim: --model needs a model name (--list shows them)" >&2; exit 2; fi
      MODEL="$2"; shift 2 ;;
    --model=*) MODEL="${1#--model=}"; shift ;;
    # One more option for the simulator (korvane_sim --help), e.g.
    # --sim --repeat-answers for a line that repeats packets.
    --sim)
      if [ $# -lt 2 ]; then echo "demo-sim: --sim needs a simulator option (korvane_sim --help lists them)" >&2; exit 2; fi
      SIM_ARGS+=("$2"); shift 2 ;;
    --sim=*) SIM_ARGS+=("${1#--sim=}"); shift ;;
    *) ARGS+=("$1"); shift ;;
  esac
done
SERIAL="" RELEASE="" FOUND=""
for entry in "${MODELS[@]}"; do
  IFS='|' read -r model serial release <<<"$entry"
  # Case and blanks do not matter: "kdx9300" is the KDX 9300.
  a="${model// /}" b="${MODEL// /}"
  if [ "${a,,}" = "${b,,}" ]; then SERIAL="$serial" RELEASE="$release" FOUND="$model"; fi
done
if [ -z "$SERIAL" ]; then
  echo "demo-sim: no demo model \"$MODEL\"; the models are:" >&2
  list_models >&2
  exit 2
fi
MODEL="$FOUND"
DRIFT_SEED="${KORVANE_SIM_DRIFT_SEED:-1}"

for program in korvane32 korvane_sim; do
  if [ ! -x "$BUILD/bin/$program" ]; then
    echo "demo-sim: $BUILD/bin/$program is not built" >&2
    exit 1
  fi
done
BUILD="$(cd "$BUILD" && pwd)"
if ! command -v socat >/dev/null; then
  echo "demo-sim: socat is not installed (apt-get install socat)" >&2
  exit 1
fi

DEMO_HOME="${XDG_CACHE_HOME:-$HOME/.cache}/korvane-demo"
# One demo at a time, checked before anything is started or written: a
# second start would point the running demo's COM1 at a pseudo-terminal of
# its own. korvane32 keeps its process number in the lock file of its
# settings folder while it runs.
LOCK="$DEMO_HOME/config/korvane/korvane32.lock"
if [ -f "$LOCK" ]; then
  pid="$(tr -dc '0-9' <"$LOCK" 2>/dev/null || true)"
  if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null || true)" = korvane32 ]; then
    echo "demo-sim: a demo is already running (korvane32, process $pid); its settings are left as they are." >&2
    echo "demo-sim: end it (close its window) before starting another." >&2
    exit 1
  fi
fi
mkdir -p "$DEMO_HOME/config/korvane" "$DEMO_HOME/state"
RUN="$(mktemp -d)"
PIDS=()
cleanup() {
  trap - EXIT INT TERM
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$RUN"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

socat pty,raw,echo=0,ignoreeof,link="$RUN/com1" pty,raw,echo=0,ignoreeof,link="$RUN/instrument" 2>/dev/null &
PIDS+=($!)
for _ in $(seq 100); do [ -e "$RUN/com1" ] && [ -e "$RUN/instrument" ] && break; sleep 0.05; done

"$BUILD/bin/korvane_sim" --pty "$RUN/instrument" --serial "$SERIAL" --release "$RELEASE" --drift "$DRIFT_SEED" \
  --log "$DEMO_HOME/state/sim-requests.log" ${SIM_ARGS[@]+"${SIM_ARGS[@]}"} &
PIDS+=($!)

# COM1 of the demo's own settings is the pseudo-terminal.
INI="$DEMO_HOME/config/korvane/kor_vane.ini"
touch "$INI"
python3 - "$INI" "$RUN/com1" <<'PY'
import sys
ini, port = sys.argv[1], sys.argv[2]
text = open(ini, encoding="latin-1").read()
lines = [l for l in text.splitlines() if not l.lower().startswith("com1=")]
out, done = [], False
for l in lines:
    out.append(l)
    if l.strip().lower() == "[com ports]":
        out.append("COM1=" + port); done = True
if not done:
    out += ["[COM PORTS]", "COM1=" + port]
open(ini, "w", encoding="latin-1").write("\r\n".join(out) + "\r\n")
PY

echo "demo-sim: $MODEL ($SERIAL, release $RELEASE) on COM1 = $RUN/com1, simulator log $DEMO_HOME/state/sim-requests.log"
echo "demo-sim: Ctrl+C here or closing the window ends the demo"
# 9600: the rate the simulated instrument reports for its own port; the program follows that report.
XDG_CONFIG_HOME="$DEMO_HOME/config" XDG_STATE_HOME="$DEMO_HOME/state" \
  "$BUILD/bin/korvane32" -c ser com1,9600,n -s "$SERIAL" ${ARGS[@]+"${ARGS[@]}"} &
PIDS+=($!)
wait "${PIDS[-1]}"
