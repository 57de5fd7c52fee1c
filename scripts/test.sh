#!/usr/bin/env bash
# Builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs the whole suite under Xvfb, then again under de_DE.UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-test}
JOBS=$(nproc)
# Object files cached from another clone of the tree are reused.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The accessibility bridge is not needed under Xvfb and only slows GTK start-up.
export NO_AT_BRIDGE=1

# A test that fails is run once more, and both results stay in the log: on a
# loaded two-core machine a window or timing test can miss once, and a fault
# that fails twice still fails the run.
run_suite() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$BUILD" --output-on-failure --repeat until-pass:2 -j "$JOBS" "$@"
}

echo "== Test suite (C locale)"
LANG=C.UTF-8 LC_ALL=C.UTF-8 run_suite
echo "== Test suite (de_DE.UTF-8)"
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 run_suite
