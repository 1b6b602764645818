#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz preset: clang, ASan + UBSan) and runs
# each for SECONDS (default 60), one after the other, starting from its
# committed seed corpus. Usage: tools/fuzz.sh [SECONDS] [HARNESS...]
# The seed corpus of <name>_fuzz is fuzz/corpus/<name>. New inputs go to build/fuzz/corpus/<harness>, findings to
# build/fuzz/artifacts/<harness>; any finding makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
seconds="${1:-60}"
shift || true
tools/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-4}"
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do harnesses+=("$(basename "$src" .cpp)"); done
fi
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for h in "${harnesses[@]}"; do
  # The harnesses work in a scratch directory of their own: absolute paths.
  work="$root/build/fuzz/corpus/$h"
  artifacts="$root/build/fuzz/artifacts/$h"
  mkdir -p "$work" "$artifacts"
  log="build/fuzz/$h.log"
  echo "fuzz: $h for ${seconds}s (log $log)"
  if ! "build/fuzz/fuzz/$h" "$work" "$root/fuzz/corpus/${h%_fuzz}" -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" >"$log" 2>&1; then
    echo "fuzz: $h FOUND A FAULT; see $log and $artifacts" >&2
    tail -40 "$log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$log" || true
  fi
done
exit $status
