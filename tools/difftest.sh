#!/usr/bin/env bash
# Runs the differential test (generator and engine against the reference
# matcher) for longer than the normal suite does: SECONDS per seed (default
# 600) for each seed given (default: one taken from the clock). The seed and
# the smallest disagreeing case are printed on failure.
# Usage: tools/difftest.sh [SECONDS] [SEED...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=("$(date +%s)")
cmake --preset default >/dev/null
cmake --build --preset default -j "${JOBS:-4}" --target differential_test
status=0
for seed in "${seeds[@]}"; do
  echo "difftest: seed $seed for ${seconds}s"
  if ! KORVAN_DIFF_SEED="$seed" KORVAN_DIFF_SECONDS="$seconds" \
      build/default/tests/differential/differential_test; then
    status=1
  fi
done
exit $status
