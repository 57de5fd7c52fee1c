#!/usr/bin/env bash
# Starts the instrument simulator on a pseudo-terminal pair and korvane32
# connected to it on COM1, with settings of its own (your own settings stay
# untouched).
#   tests/sim/demo-sim.sh [build dir] [--model "<model>"] [--all-models] [--sim <option>]... [korvane32 arguments]
#   tests/sim/demo-sim.sh --list | --help
# --all-models starts every model at once, each on a port of its own (COM1
# to COM5 in the order of --list); korvane32 connects to the --model one, and
# File > "Connection..." switches to another by its serial number.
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

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//'
}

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
ALL=""
ARGS=()
SIM_ARGS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --list) list_models; exit 0 ;;
    --help|-h) usage; exit 0 ;;
    --all-models) ALL=1; shift ;;
    --model)
      if [ $# -lt 2 ]; then echo "demo-sim: --model needs a model name (--list shows them)" >&2; exit 2; fi
      MODEL="$2"; shift 2 ;;
    --model=*) MODEL="${1#--model=}"; shift ;;
    # One more option for the simulator (korvane_sim --help), e.g.
    # --sim --repeat-answers for a line that repeats packets. The words
    # after it up to the next option are its values ("--sim --answer-echo
    # 400"); korvane32 reads no word after the demo's own arguments.
    --sim)
      if [ $# -lt 2 ]; then echo "demo-sim: --sim needs a simulator option (korvane_sim --help lists them)" >&2; exit 2; fi
      SIM_ARGS+=("$2"); shift 2
      while [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; do SIM_ARGS+=("$1"); shift; done ;;
    --sim=*)
      SIM_ARGS+=("${1#--sim=}"); shift
      while [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; do SIM_ARGS+=("$1"); shift; done ;;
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

# The models this demo plays, each on its own pseudo-terminal pair: COM<n>
# of the demo's settings is the program's end of pair n.
PLAYED=()
if [ -n "$ALL" ]; then PLAYED=("${MODELS[@]}"); else
  for entry in "${MODELS[@]}"; do
    IFS='|' read -r model serial release <<<"$entry"
    if [ "$model" = "$MODEL" ]; then PLAYED=("$entry"); fi
  done
fi
PORT=1
PORTS=()
n=0
for entry in "${PLAYED[@]}"; do
  n=$((n + 1))
  IFS='|' read -r model serial release <<<"$entry"
  socat pty,raw,echo=0,ignoreeof,link="$RUN/com$n" pty,raw,echo=0,ignoreeof,link="$RUN/instrument$n" 2>/dev/null &
  PIDS+=($!)
  for _ in $(seq 100); do [ -e "$RUN/com$n" ] && [ -e "$RUN/instrument$n" ] && break; sleep 0.05; done
  # One model keeps the log name of a single demo; several log apart.
  log="$DEMO_HOME/state/sim-requests.log"
  if [ -n "$ALL" ]; then log="$DEMO_HOME/state/sim-requests-$serial.log"; fi
  "$BUILD/bin/korvane_sim" --pty "$RUN/instrument$n" --serial "$serial" --release "$release" --drift "$DRIFT_SEED" \
    --log "$log" --ready "$RUN/ready$n" ${SIM_ARGS[@]+"${SIM_ARGS[@]}"} &
  PIDS+=($!)
  PORTS+=("$n|$model|$serial|$RUN/com$n")
  if [ "$model" = "$MODEL" ]; then PORT=$n; fi
done
# Every simulator listens before the program starts: one that refused its
# options ends the demo here, with its own message above, rather than
# leaving the program a port nobody answers on.
n=0
for entry in "${PLAYED[@]}"; do
  n=$((n + 1))
  IFS='|' read -r model serial release <<<"$entry"
  sim="${PIDS[$((2 * n - 1))]}"
  while [ ! -s "$RUN/ready$n" ]; do
    if ! kill -0 "$sim" 2>/dev/null; then
      echo "demo-sim: the simulator of the $model did not start (its message is above); the demo ends." >&2
      exit 1
    fi
    sleep 0.05
  done
done

# The protocol the simulators speak: native, unless a --sim option asks for
# Modbus ("--sim --modbus --sim rtu"), and the Modbus address they answer.
FRAMING=native UNIT=01
for ((i = 0; i < ${#SIM_ARGS[@]}; i++)); do
  case "${SIM_ARGS[$i]}" in
    --modbus) FRAMING="${SIM_ARGS[$((i + 1))]:-native}" ;;
    --unit) UNIT="${SIM_ARGS[$((i + 1))]:-01}" ;;
  esac
done

# The demo's own settings get what it starts: the ports, the connection
# list (one line per model: its port, 9600 baud, no parity), the protocol
# and Modbus framing the simulators speak and their Modbus address. A
# connection made in an earlier demo run, or a framing ticked then in
# File > "Connection...", would otherwise leave the program speaking
# something the simulators do not.
INI="$DEMO_HOME/config/korvane/kor_vane.ini"
touch "$INI"
python3 - "$INI" "$SERIAL" "$FRAMING" "$UNIT" "${PORTS[@]}" <<'PY'
import sys
ini, current, framing, unit = sys.argv[1:5]
ports = [p.split("|") for p in sys.argv[5:]]
replace = {
    "COM PORTS": ["COM%s=%s" % (n, path) for n, _, _, path in ports],
    "SERIAL NUMBERS": ["Count=%d" % len(ports), "CurrentInstr=" + current]
    + ["Config%d=%s,0,%s,5,0" % (i, serial, n) for i, (n, _, serial, _) in enumerate(ports)],
}
modbus = framing in ("ascii", "rtu")
keys = {
    "NET SETUP": {
        "modbus": "Modbus=%d" % modbus,
        # Native: ASCII, the connection dialog's first choice.
        "asciimodbus": "AsciiModbus=%d" % (framing != "rtu"),
        "rtumodbus": "RTUModbus=%d" % (framing == "rtu"),
    },
}
if modbus:
    keys["COM"] = {"logic": "Logic=" + unit.upper().zfill(2)}
out, section, done = [], None, set()
def close(section):
    # Each section's lines once, in its first occurrence.
    if section in done:
        return
    done.add(section)
    out.extend(replace.get(section, []))
    out.extend(keys.get(section, {}).values())
for line in open(ini, encoding="latin-1").read().splitlines():
    s = line.strip()
    if s.startswith("[") and s.endswith("]"):
        close(section)
        section = s[1:-1].upper()
        out.append(line)
        continue
    if section in replace or s.split("=", 1)[0].strip().lower() in keys.get(section, {}):
        continue
    out.append(line)
close(section)
for name in list(replace) + list(keys):
    if name not in done:
        out.append("[" + name + "]")
        close(name)
open(ini, "w", encoding="latin-1").write("\r\n".join(out) + "\r\n")
PY

for p in "${PORTS[@]}"; do
  IFS='|' read -r n model serial path <<<"$p"
  echo "demo-sim: $model ($serial) on COM$n = $path"
done
if [ -n "$ALL" ]; then
  echo "demo-sim: connected to $MODEL; File > Connection... switches: pick a serial number, Connect"
  echo "demo-sim: simulator logs $DEMO_HOME/state/sim-requests-<serial>.log"
else
  echo "demo-sim: $MODEL, release $RELEASE, simulator log $DEMO_HOME/state/sim-requests.log"
fi
echo "demo-sim: Ctrl+C here or closing the window ends the demo"
# 9600: the rate the simulated instrument reports for its own port; the program follows that report.
XDG_CONFIG_HOME="$DEMO_HOME/config" XDG_STATE_HOME="$DEMO_HOME/state" \
  "$BUILD/bin/korvane32" -c ser "com$PORT,9600,n" -s "$SERIAL" ${ARGS[@]+"${ARGS[@]}"} &
PIDS+=($!)
wait "${PIDS[-1]}"
