#!/usr/bin/env bash
# Builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs the whole suite under Xvfb, then again under de_DE.UTF-8.
# Every test runs once: a test that fails fails the run. A test that skips
# fails the run too, unless it is named in SKIP_ALLOWED.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-test}
JOBS=$(nproc)
# Object files cached from another clone of the tree are reused.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# Tests that may skip: only those that need real hardware CI cannot have.
# One full test name per entry (as ctest lists it).
SKIP_ALLOWED=(
)

# Line tables are all the sanitizers' reports need; full debug information
# makes every object a fifth slower to build.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DKORVANE_SANITIZE=ON -DKORVANE_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The accessibility bridge is not needed under Xvfb and only slows GTK start-up.
export NO_AT_BRIDGE=1

LOG_DIR=$(mktemp -d)
trap 'rm -rf "$LOG_DIR"' EXIT

# A test process per core, and beside them as many of the tests that mostly
# wait (a minute of polling each; see tests/cmake/ListSuites.cmake).
cat > "$LOG_DIR/resources.json" <<EOF_SPEC
{"version": {"major": 1, "minor": 0},
 "local": [{"cpu": [{"id": "0", "slots": $JOBS}],
            "poll": [{"id": "0", "slots": $JOBS}]}]}
EOF_SPEC

# Lists the tests ctest reports as skipped or not run in the log $1, one name
# a line (ctest's "The following tests did not run:" block).
not_run_tests() {
  sed -n '/^The following tests did not run:/,/^[^ \t]/p' "$1" |
    sed -n 's/^[ \t]*[0-9]\+ - \(.*\) (\(Skipped\|Disabled\|Not Run\)[^)]*)[ \t]*$/\1/p'
}

run_suite() {
  local log="$LOG_DIR/$1.log"
  shift
  local rc=0
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$BUILD" --output-on-failure -j "$((2 * JOBS))" \
      --resource-spec-file "$LOG_DIR/resources.json" "$@" 2>&1 | tee "$log" || rc=$?
  local bad=()
  local name allowed a
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    allowed=0
    for a in "${SKIP_ALLOWED[@]+"${SKIP_ALLOWED[@]}"}"; do
      [ "$a" = "$name" ] && allowed=1
    done
    [ "$allowed" = 1 ] || bad+=("$name")
  done < <(not_run_tests "$log")
  if [ "${#bad[@]}" -gt 0 ]; then
    echo "== These tests skipped, and only tests that need real hardware may:"
    printf '   %s\n' "${bad[@]}"
    [ "$rc" != 0 ] || rc=1
  fi
  return "$rc"
}

echo "== Test suite (C locale)"
LANG=C.UTF-8 LC_ALL=C.UTF-8 run_suite c
echo "== Test suite (de_DE.UTF-8)"
LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 run_suite de
