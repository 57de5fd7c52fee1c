#!/usr/bin/env bash
# Starts the instrument simulator on a pseudo-terminal pair and korvane32
# connected to it on COM1, with settings of its own (your own settings stay
# untouched). Usage: tests/sim/demo-sim.sh [build dir] [korvane32 arguments]
# The simulator plays a KDX 8400 with serial number TXA000123, release 2.15;
# its readings drift a little at every answer, so the live page moves.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
shift || true
SERIAL="${KORVANE_SIM_SERIAL:-TXA000123}"
RELEASE="${KORVANE_SIM_RELEASE:-2.15}"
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
mkdir -p "$DEMO_HOME/config/korvane" "$DEMO_HOME/state"
RUN="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$RUN"
}
trap cleanup EXIT

socat pty,raw,echo=0,ignoreeof,link="$RUN/com1" pty,raw,echo=0,ignoreeof,link="$RUN/instrument" 2>/dev/null &
PIDS+=($!)
for _ in $(seq 100); do [ -e "$RUN/com1" ] && [ -e "$RUN/instrument" ] && break; sleep 0.05; done

"$BUILD/bin/korvane_sim" --pty "$RUN/instrument" --serial "$SERIAL" --release "$RELEASE" --drift "$DRIFT_SEED" \
  --log "$DEMO_HOME/state/sim-requests.log" &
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

echo "demo-sim: korvane32 on COM1 = $RUN/com1, simulator log $DEMO_HOME/state/sim-requests.log"
XDG_CONFIG_HOME="$DEMO_HOME/config" XDG_STATE_HOME="$DEMO_HOME/state" \
  "$BUILD/bin/korvane32" -c ser com1,115200,n -s "$SERIAL" "$@"
