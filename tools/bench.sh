#!/usr/bin/env bash
# Compares the KORVAN engine with flex and re2c on the demo's BASIC token
# set: builds the engine's counting driver and the two peer lexers
# (benchmarks/peers), checks that all of them report the same tokens on the
# generated input and on a small file of edge cases, times them with
# hyperfine and prints a ratio table. Not part of CI.
#   SIZE   bytes of generated input (default 16 MiB)
#   RUNS   timed runs per program (default 10)
#   CALLGRIND=1    also counts each program's instructions under callgrind
#                  (on a 2 MiB input; repeatable where timings are noisy)
#   ENGINE_BENCH=1 also runs the Google Benchmark engine benchmark
#   BASELINE=path  also times another korvan_count (say, one built before a
#                  change) in the same run, as "baseline string" and so on
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
size=${SIZE:-16777216}
runs=${RUNS:-10}

need=()
command -v flex >/dev/null || need+=(flex)
command -v re2c >/dev/null || need+=(re2c)
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v jq >/dev/null || need+=(jq)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ "${CALLGRIND:-0}" != 1 ] || command -v valgrind >/dev/null || need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi

cmake --preset default >/dev/null
cmake --build --preset default -j "${JOBS:-4}" --target make_input korvan_count engine_bench
build=$root/build/default
out=$build/bench
mkdir -p "$out"

# The peers get the optimisation level of the engine library's build.
cflags=(-O2 -I "$root/benchmarks/peers" -I "$build/demo/basic_tables")
flex -o "$out/basic_flex.c" "$root/benchmarks/peers/basic.l"
cc "${cflags[@]}" "$out/basic_flex.c" -o "$out/flex_count"
re2c -c -W -o "$out/basic_re2c.c" "$root/benchmarks/peers/basic.re"
cc "${cflags[@]}" "$out/basic_re2c.c" -o "$out/re2c_count"

input=$out/input.bas
"$build/benchmarks/make_input" "$size" "$input"

names=("korvan file" "korvan string" "korvan push" "flex" "re2c")
commands=("$build/benchmarks/korvan_count file" "$build/benchmarks/korvan_count string"
          "$build/benchmarks/korvan_count push" "$out/flex_count" "$out/re2c_count")
if [ -n "${BASELINE:-}" ]; then
  for mode in file string push; do
    names+=("baseline $mode")
    commands+=("$BASELINE $mode")
  done
fi

# Every program must see the same tokens, or the timings compare nothing.
for file in "$root/benchmarks/peers/edge.bas" "$input"; do
  expected=""
  for i in "${!commands[@]}"; do
    got=$(${commands[$i]} "$file" 2>/dev/null)
    printf '%-14s %s\n' "${names[$i]}" "$got"
    if [ -z "$expected" ]; then
      expected=$got
    elif [ "$got" != "$expected" ]; then
      echo "bench.sh: ${names[$i]} disagrees on $file" >&2
      exit 1
    fi
  done
done

args=()
for i in "${!commands[@]}"; do
  args+=(-n "${names[$i]}" "${commands[$i]} $input")
done
hyperfine -N --warmup 2 --runs "$runs" --export-json "$out/hyperfine.json" "${args[@]}" >/dev/null

echo
echo "input: $(stat -c %s "$input") bytes, $(${commands[0]} "$input" 2>/dev/null | cut -d' ' -f2) tokens; $runs runs each"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
jq -r --argjson bytes "$(stat -c %s "$input")" '
  (.results | map(select(.command == "flex")) | .[0].mean) as $flex |
  (.results | map(select(.command == "re2c")) | .[0].mean) as $re2c |
  "| program | mean ms | ± ms | MB/s | time / flex | time / re2c |",
  "|---|---:|---:|---:|---:|---:|",
  (.results[] | "| \(.command) | \(.mean * 1000 | round) | \(.stddev * 1000 | . * 10 | round / 10) | \($bytes / .mean / 1e6 | . * 10 | round / 10) | \(.mean / $flex | . * 100 | round / 100) | \(.mean / $re2c | . * 100 | round / 100) |")
' "$out/hyperfine.json"

if [ "${CALLGRIND:-0}" = 1 ]; then
  small=$out/input-2m.bas
  "$build/benchmarks/make_input" 2097152 "$small"
  smallBytes=$(stat -c %s "$small")
  smallTokens=$(${commands[0]} "$small" 2>/dev/null | cut -d' ' -f2)
  echo
  echo "instructions on $smallBytes bytes, $smallTokens tokens (valgrind --tool=callgrind):"
  echo
  echo "| program | instructions | per byte | per token |"
  echo "|---|---:|---:|---:|"
  for i in "${!commands[@]}"; do
    ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null ${commands[$i]} "$small" 2>&1 >/dev/null |
         sed -n 's/.*Collected : *//p')
    awk -v n="${names[$i]}" -v ir="$ir" -v b="$smallBytes" -v t="$smallTokens" \
      'BEGIN { printf "| %s | %d | %.1f | %.1f |\n", n, ir, ir / b, ir / t }'
  done
fi

if [ "${ENGINE_BENCH:-0}" = 1 ]; then
  echo
  "$build/benchmarks/engine_bench"
fi
