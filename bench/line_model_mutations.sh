#!/usr/bin/env bash
# Shows that the line model sees each rule it proves: every patch in
# bench/mutations/ removes one rule from the program. Each is applied in turn
# to a scratch copy of the committed tree (a detached git worktree), the
# model is built there and its CI set run (with LINE_MODEL_SEEDS, more
# seeds); one line per rule says whether the model went red, and with which
# plan first. The unpatched tree is run first: it must be green.
# Nothing in the program's code knows about this.
#
# Usage: bench/line_model_mutations.sh [scratch dir] [jobs] [rule ...]
#   scratch dir  default /tmp/korvane-line-model-mutations (kept for the
#                next run: only the patched files and the model recompile)
#   jobs         processes the CI set runs in (default 2)
#   rule         patch names without .patch (default: all)
#   LINE_MODEL_SEEDS=n in the environment runs seeds 1..n instead of the CI set.
set -euo pipefail
cd "$(dirname "$0")/.."
SRC="$PWD"
SCRATCH="${1:-/tmp/korvane-line-model-mutations}"
JOBS="${2:-2}"
shift $(($# > 2 ? 2 : $#)) || true
RULES=("$@")
if [ ${#RULES[@]} -eq 0 ]; then
  for p in bench/mutations/*.patch; do RULES+=("$(basename "$p" .patch)"); done
fi
export CCACHE_BASEDIR="$SCRATCH" CCACHE_NOHASHDIR=1 CC="${CC:-clang}" CXX="${CXX:-clang++}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:quarantine_size_mb=8:malloc_context_size=8}"
[ -d /dev/shm ] && export TMPDIR=/dev/shm

# The scratch copy: the committed tree, as it stands.
if ! git -C "$SCRATCH" rev-parse --git-dir >/dev/null 2>&1; then
  git worktree add --detach "$SCRATCH" HEAD >/dev/null
fi
git -C "$SCRATCH" checkout -q --detach "$(git rev-parse HEAD)"
git -C "$SCRATCH" checkout -q -- .
BUILD="$SCRATCH/build-mutations"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$SCRATCH" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DKORVANE_BENCH=OFF -DKORVANE_PCH=ON -DKORVANE_SANITIZE=ON >/dev/null
fi
export KORVANE_PROGRAM_DIR="$BUILD/bin"

OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"; git -C "$SCRATCH" checkout -q -- . 2>/dev/null || true' EXIT

# Builds the model and runs its CI set; prints "<failures> <first failing plan or test>":
# the failing plans, and the tests that failed without a plan (a chain that
# no longer does its own work on the clean line).
run_model() {
  if ! cmake --build "$BUILD" -j"${BUILD_JOBS:-3}" --target test_linemodel >"$OUT/build.txt" 2>&1; then
    echo "build-failed -"
    return
  fi
  local pids=()
  rm -f "$OUT"/run.*
  for ((i = 0; i < JOBS; i++)); do
    GTEST_TOTAL_SHARDS="$JOBS" GTEST_SHARD_INDEX="$i" "$BUILD/bin/test_linemodel" \
      --gtest_filter='Families/LineModelPlans.*:Variants/LineModelVariants.*:LineModelVariantShapes.*:LineModelRules.*' >"$OUT/run.$i" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  local failed tests first
  failed=$(cat "$OUT"/run.* | grep -c 'LINE_MODEL_PLAN=' || true)
  tests=$(cat "$OUT"/run.* | grep -c '^\[  FAILED  \] .* ms)$' || true)
  first=$(cat "$OUT"/run.* | grep -o 'LINE_MODEL_PLAN=[^ ]*' | head -1 | sed 's/LINE_MODEL_PLAN=//' || true)
  if [ -z "$first" ] && [ "$tests" != "0" ]; then
    # A failure without a plan: its first line of text names family and chain.
    first=$(cat "$OUT"/run.* | grep -A6 'Failure$' | grep -E '^[a-z0-9_]+ [a-z-]+:' | head -1 | tr ' ' '_' || true)
    failed=$tests
  fi
  echo "$failed ${first:--}"
}

start=$(date +%s)
read -r base first < <(run_model)
if [ "$base" != "0" ]; then
  echo "the unpatched tree is not green ($base failing plans, first $first): nothing to show" >&2
  [ "$base" = "build-failed" ] && cat "$OUT/build.txt" >&2
  exit 1
fi
printf '%-30s %s\n' "unpatched" "green"
status=0
for rule in "${RULES[@]}"; do
  patch="$SRC/bench/mutations/$rule.patch"
  git -C "$SCRATCH" checkout -q -- .
  if ! git -C "$SCRATCH" apply "$patch" 2>"$OUT/apply.txt"; then
    printf '%-30s %s\n' "$rule" "PATCH DOES NOT APPLY: $(head -1 "$OUT/apply.txt")"
    status=1
    continue
  fi
  read -r failed first < <(run_model)
  if [ "$failed" = "build-failed" ]; then
    printf '%-30s %s\n' "$rule" "BUILD FAILED"
    status=1
  elif [ "$failed" = "0" ]; then
    printf '%-30s %s\n' "$rule" "green: the model does not see this rule"
    status=1
  else
    printf '%-30s %s\n' "$rule" "red: $failed failing plans, first $first"
  fi
done
git -C "$SCRATCH" checkout -q -- .
echo "$(( $(date +%s) - start )) s"
exit $status
