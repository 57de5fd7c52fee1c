#!/usr/bin/env bash
# Installs what the program needs, builds what the demo runs (korvane32, its
# language packs, the loaders and the instrument simulator; no tests) and
# starts korvane32 connected to the simulator on a pseudo-terminal, with
# settings of its own.
#   bash scripts/demo.sh [--model "KDX 9300"] [korvane32 arguments]
#   bash scripts/demo.sh --list      the models the demo offers
# Ctrl+C ends the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
for arg in "$@"; do
  if [ "$arg" = "--list" ]; then exec tests/sim/demo-sim.sh --list; fi
done
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build ccache pkg-config libwxgtk3.2-dev libglib2.0-dev libgtest-dev libbenchmark-dev \
  libmodbus-dev socat python3 >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target korvane32 korvane_sim tessaly vardok mirelo
exec tests/sim/demo-sim.sh build "$@"
