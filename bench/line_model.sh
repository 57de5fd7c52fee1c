#!/usr/bin/env bash
# The line model's long run: every family, chain and fault kind (those held
# back from CI too) over more seeds than CI runs, in JOBS processes side by
# side. Prints each process's plan counts and every failing plan with the
# command that replays it. Not a test: a longer search.
# Usage: bench/line_model.sh [build dir] [seeds] [jobs] [faults]
#   faults: "all" (default) or a comma list of fault names (see
#   tests/linemodel/ModelLine.cpp), e.g. echo,repeat
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-test}"
SEEDS="${2:-40}"
JOBS="${3:-2}"
FAULTS="${4:-all}"
BIN="$BUILD/bin/test_linemodel"
[ -x "$BIN" ] || { echo "line_model: $BIN is not built (ninja -C $BUILD test_linemodel)" >&2; exit 1; }
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
# The settings file is rewritten at every stored value: a memory-backed
# temporary folder keeps the disk out of it.
[ -d /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export KORVANE_PROGRAM_DIR="$BUILD/bin" LINE_MODEL_SEEDS="$SEEDS" LINE_MODEL_FAULTS="$FAULTS"
start=$(date +%s)
pids=()
for ((i = 0; i < JOBS; i++)); do
  GTEST_TOTAL_SHARDS="$JOBS" GTEST_SHARD_INDEX="$i" "$BIN" --gtest_filter='Families/LineModelPlans.*' \
    >"$OUT/$i.txt" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
end=$(date +%s)
cat "$OUT"/*.txt | grep -E '^[a-z0-9_]+: [0-9]+ plans' | sort
cat "$OUT"/*.txt | awk '/^\.\.\/tests\/linemodel|^[^ ].*LineModelTest.cpp/ { next } /^[a-z0-9_]+ [a-z-]+ [a-z-]+ seed/ { show = 1 } show { print } /replay:/ { show = 0 }'
plans=$(cat "$OUT"/*.txt | awk '/^[a-z0-9_]+: [0-9]+ plans/ { n += $2 } END { print n + 0 }')
failed=$(cat "$OUT"/*.txt | grep -c 'replay:' || true)
echo "line model: $plans plans, $failed failing (first seed per family, chain and fault), $((end - start)) s with $JOBS processes"
exit $status
