#!/usr/bin/env bash
# Installs what the program needs, builds what the demo runs (korvane32, its
# language packs, the loaders and the instrument simulator; no tests) and
# starts korvane32 connected to the simulator on a pseudo-terminal, with
# settings of its own.
#   bash scripts/demo.sh [--model "KDX 9300"] [--sim <simulator option>]... [korvane32 arguments]
#   bash scripts/demo.sh --all-models [--model "KDX 520"]   every model at once, each on its own
#                                    port (COM1 to COM5); File > "Connection..." switches between them
#   bash scripts/demo.sh --list      the models the demo offers
#   bash scripts/demo.sh --help      this text
# Ctrl+C ends the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
previous=""
for arg in "$@"; do
  # The value of --sim goes to the simulator.
  if [ "$arg" = "--list" ] && [ "$previous" != "--sim" ]; then exec tests/sim/demo-sim.sh --list; fi
  if { [ "$arg" = "--help" ] || [ "$arg" = "-h" ]; } && [ "$previous" != "--sim" ]; then
    sed -n '2,/^set -euo/p' "$0" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//'
    exit 0
  fi
  previous="$arg"
done
# One demo at a time: a second start would point the running demo's COM1 at
# a pseudo-terminal of its own. korvane32 keeps its process number in the
# lock file of its settings folder while it runs.
LOCK="${XDG_CACHE_HOME:-$HOME/.cache}/korvane-demo/config/korvane/korvane32.lock"
if [ -f "$LOCK" ]; then
  pid="$(tr -dc '0-9' <"$LOCK" 2>/dev/null || true)"
  if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null || true)" = korvane32 ]; then
    echo "demo: a demo is already running (korvane32, process $pid); its settings are left as they are." >&2
    echo "demo: end it (close its window) before starting another." >&2
    exit 1
  fi
fi

# apt only for what is missing: a later start neither updates the package
# lists nor asks for sudo.
PACKAGES=(build-essential cmake ninja-build ccache pkg-config libwxgtk3.2-dev libglib2.0-dev libexpat1-dev libgtest-dev
  libbenchmark-dev libmodbus-dev socat python3)
MISSING=()
for package in "${PACKAGES[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" != "install ok installed" ]; then
    MISSING+=("$package")
  fi
done
if [ ${#MISSING[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  echo "demo: installing ${MISSING[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${MISSING[@]}" >/dev/null
fi
# build/ is configured once; later starts build at once (ninja configures
# again by itself when a CMakeLists.txt has changed). A folder configured
# otherwise, or from another source tree, is configured again.
configured() {
  local cache=build/CMakeCache.txt
  [ -f build/build.ninja ] && [ -f "$cache" ] &&
    grep -qxF 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache" &&
    grep -qxF 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$cache" &&
    grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$(pwd -P)" "$cache"
}
if ! configured; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j "$(nproc)" --target korvane32 korvane_sim tessaly vardok mirelo
exec tests/sim/demo-sim.sh build "$@"
