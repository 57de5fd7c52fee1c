#!/usr/bin/env bash
# Installs what the program needs, builds it and starts korvane32 connected to
# the instrument simulator on a pseudo-terminal (settings of its own).
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build ccache pkg-config libwxgtk3.2-dev libglib2.0-dev libgtest-dev libbenchmark-dev \
  libmodbus-dev socat >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)"
exec tests/sim/demo-sim.sh build "$@"
