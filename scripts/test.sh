#!/usr/bin/env bash
# Builds the test build (AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs the whole suite under Xvfb in C.UTF-8, then the tests whose result can
# depend on the locale (label "locale") again under de_DE.UTF-8. Beside that
# build and those two passes, it builds the tests that start threads under
# ThreadSanitizer (at low priority) and runs them as soon as they are built.
# Every test runs once in a pass: a test that fails fails the run. A test that
# skips fails the run too, unless it is named in SKIP_ALLOWED.
#
#   bash scripts/test.sh            all three passes
#   bash scripts/test.sh c          one pass (c, de or tsan), or several
#   bash scripts/test.sh de -R Convert   a pass, with more ctest options
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-test}
TSAN_BUILD=${TSAN_BUILD_DIR:-build-tsan}
JOBS=$(nproc)
PASSES=()
while [ $# -gt 0 ]; do
  case "$1" in
    c|de|tsan) PASSES+=("$1"); shift ;;
    *) break ;;
  esac
done
[ "${#PASSES[@]}" -gt 0 ] || PASSES=(c de tsan)
EXTRA=("$@")
wants() { local p; for p in "${PASSES[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }
# Object files cached from another clone of the tree are reused.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

# The test builds use clang when it can build sanitized programs: it compiles
# this tree in less than half the processor time of GCC (see the README).
# CC and CXX, when set, choose instead; a build folder keeps the compiler it
# was first configured with.
sanitizers_link() {
  local out
  out=$(mktemp)
  printf 'int main(void) { return 0; }\n' | "$1" -x c - -fsanitize="$2" -o "$out" 2>/dev/null
  local rc=$?
  rm -f "$out"
  return "$rc"
}
if [ -z "${CC:-}" ] && [ -z "${CXX:-}" ] && command -v clang >/dev/null && command -v clang++ >/dev/null &&
   sanitizers_link clang address,undefined && sanitizers_link clang thread; then
  export CC=clang CXX=clang++
fi

# Tests that may skip: only those that need real hardware CI cannot have.
# One full test name per entry (as ctest lists it).
SKIP_ALLOWED=(
)

# Line tables are all the sanitizers' reports need; full debug information
# makes every object a fifth slower to build. The libraries' toolkit and
# standard headers are precompiled (see the README for what it saves).
CONFIG=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
  -DKORVANE_BENCH=OFF -DKORVANE_PCH=ON)
stamp() { echo "== $(date -u +%T) $*"; }

# A quarantine of 8 MB instead of 256 and allocation stacks of 8 frames
# instead of 30: a quarter less processor time for the window tests (fewer
# fresh pages to fault in, shorter stacks to store). A freed block is still
# caught when used until 8 MB more have been freed after it.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:quarantine_size_mb=8:malloc_context_size=8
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
  local dir="$2"
  shift 2
  local rc=0
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset -extension GLX" \
    ctest --test-dir "$dir" --output-on-failure -j "$((2 * JOBS))" \
      --resource-spec-file "$LOG_DIR/resources.json" "$@" "${EXTRA[@]+"${EXTRA[@]}"}" 2>&1 | tee "$log" || rc=$?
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

# The ThreadSanitizer build: a build of its own with only the tests that
# start threads (label "threads"). Beside the other build and the passes it is
# made at the lowest priority, on the processor time they leave (the other
# build's serial steps, the tests' waits); they keep theirs.
TSAN_BUILD_SCRIPT='cmake -S . -B "$1" "${@:3}" -DKORVANE_TSAN=ON && cmake --build "$1" -j "$2" --target threaded_tests'
run_tsan_suite() {
  # A race fails these tests at the first report.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4 suppressions=$PWD/tests/cmake/tsan.supp" \
    LANG=C.UTF-8 LC_ALL=C.UTF-8 run_suite tsan "$TSAN_BUILD" -L '^threads$'
}
# Stops a process and every process below it.
stop_tree() {
  local child
  kill -STOP "$1" 2>/dev/null || return 0
  for child in $(pgrep -P "$1"); do stop_tree "$child"; done
  kill -TERM "$1" 2>/dev/null
  kill -CONT "$1" 2>/dev/null
}
TSAN_RUNNER=""
if wants tsan && { wants c || wants de; }; then
  stamp "Build (ThreadSanitizer, the tests that start threads): beside the other build and the passes, at low priority;" \
    "its tests run as soon as it is done"
  # The tests that start threads mostly wait: they run beside the other
  # passes, at the tests' priority, and their output is shown at the end.
  (
    # A session of its own, so that the build's priority can be lowered as a
    # whole: where the kernel groups the processes of a session for the
    # scheduler, a session's own priority is what counts against the tests'.
    setsid nice -n 19 bash -c 'echo 19 2>/dev/null > /proc/self/autogroup; '"$TSAN_BUILD_SCRIPT" \
      tsan_build "$TSAN_BUILD" "$JOBS" "${CONFIG[@]}" > "$LOG_DIR/tsan-build.log" 2>&1 &
    echo "$!" > "$LOG_DIR/tsan-build.pgid"
    wait "$!" || exit 2
    { stamp "Tests that start threads (ThreadSanitizer, C.UTF-8)"; run_tsan_suite; } > "$LOG_DIR/tsan-pass.log" 2>&1
  ) &
  TSAN_RUNNER=$!
  # A run stopped early stops the build and those tests too.
  trap '[ -z "$TSAN_RUNNER" ] || { kill -- "-$(cat "$LOG_DIR/tsan-build.pgid" 2>/dev/null)" 2>/dev/null; stop_tree "$TSAN_RUNNER"; }
        rm -rf "$LOG_DIR"' EXIT
fi

if wants c || wants de; then
  stamp "Build (AddressSanitizer, UndefinedBehaviorSanitizer)"
  cmake -S . -B "$BUILD" "${CONFIG[@]}" -DKORVANE_SANITIZE=ON
  cmake --build "$BUILD" -j "$JOBS"
fi

status=0
if wants c; then
  stamp "Test suite (C.UTF-8): every test"
  LANG=C.UTF-8 LC_ALL=C.UTF-8 run_suite c "$BUILD" || status=1
fi
if wants de; then
  # Only the tests whose result can depend on the locale: each test source
  # is listed as such or not in tests/cmake/TestLabels.cmake, and the test
  # "test_labels" fails for a source listed in neither.
  stamp "Test suite (de_DE.UTF-8): the tests labelled locale"
  LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 run_suite de "$BUILD" -L '^locale$' || status=1
fi
if wants tsan; then
  if [ -n "$TSAN_RUNNER" ]; then
    stamp "ThreadSanitizer build and tests: waiting for them to end"
    tsan_rc=0
    wait "$TSAN_RUNNER" || tsan_rc=$?
    TSAN_RUNNER=""
    cat "$LOG_DIR/tsan-build.log"
    [ ! -f "$LOG_DIR/tsan-pass.log" ] || cat "$LOG_DIR/tsan-pass.log"
    case "$tsan_rc" in
      0) ;;
      2) echo "== The ThreadSanitizer build failed"; status=1 ;;
      *) status=1 ;;
    esac
  else
    stamp "Build (ThreadSanitizer, the tests that start threads)"
    if bash -c "$TSAN_BUILD_SCRIPT" tsan_build "$TSAN_BUILD" "$JOBS" "${CONFIG[@]}"; then
      stamp "Tests that start threads (ThreadSanitizer, C.UTF-8)"
      run_tsan_suite || status=1
    else
      echo "== The ThreadSanitizer build failed"
      status=1
    fi
  fi
fi
stamp "Done"
exit "$status"
