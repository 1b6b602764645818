#!/usr/bin/env bash
# Compares the KORVAN engine with flex -CF and re2c -b on two token sets: a
# C lexer (benchmarks/peers/c.lex, c.l, c.re) over generated C, over the
# system's C headers and over generated C on one single line (flex also over
# its own copy of the whole file, "flex string"), and the demo's
# BASIC table (basic.l, basic.re) over generated BASIC. Builds the engine's
# counting drivers and the peer lexers, checks that every program reports
# the same token stream (token numbers and texts, skipped tokens included
# and left out), then times all of them in one interleaved run (round after
# round, every program once per round) with their peak resident memory, and
# counts instructions under callgrind. Not part of CI.
#   SIZE            bytes of generated C, also of the one-line input (default 64 MiB)
#   BASIC_SIZE      bytes of generated BASIC (default 16 MiB)
#   RUNS            timed rounds (default 5, after one warm-up round)
#   CALLGRIND=0     leaves out the instruction counts
#   CALLGRIND_SIZE  bytes of the inputs callgrind runs on (default 8 MiB; the
#                   headers' sample is every n-th header file up to that size)
#   HEADERS=0       leaves out the system's C headers
#   BASELINE=dir    also runs the drivers saved in dir (by --save-baseline,
#                   say from a build before a change) in the same run, as
#                   "baseline <mode>", every mode that driver offers
#   ENGINE_BENCH=1  also runs the Google Benchmark engine benchmark
#   JOBS            parallel builds and callgrind runs (default 4)
# tools/bench.sh --save-baseline DIR builds the drivers and copies them to
# DIR, nothing more.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
size=${SIZE:-67108864}
basicSize=${BASIC_SIZE:-16777216}
runs=${RUNS:-5}
cgSize=${CALLGRIND_SIZE:-8388608}
jobs=${JOBS:-4}
callgrind=${CALLGRIND:-1}
headers=${HEADERS:-1}

need=()
command -v flex >/dev/null || need+=(flex)
command -v re2c >/dev/null || need+=(re2c)
[ -x /usr/bin/time ] || need+=(time)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ "$callgrind" != 1 ] || command -v valgrind >/dev/null || need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target make_input korvan_count korvan_c engine_bench
build=$root/build/default
drivers=$build/benchmarks

if [ "${1:-}" = --save-baseline ]; then
  [ -n "${2:-}" ] || { echo "usage: tools/bench.sh --save-baseline DIR" >&2; exit 2; }
  mkdir -p "$2"
  cp "$drivers/korvan_c" "$drivers/korvan_count" "$2/"
  echo "saved korvan_c and korvan_count of $(git rev-parse --short HEAD) in $2"
  exit 0
fi

out=$build/bench
mkdir -p "$out"
peers=$root/benchmarks/peers

# The peers get the optimisation level of the engine library's build.
cflags=(-O2 -I "$peers" -I "$drivers/c_tables" -I "$build/demo/basic_tables")
flex -CF -o "$out/c_flex.c" "$peers/c.l"
cc "${cflags[@]}" "$out/c_flex.c" -o "$out/flex_c"
cc "${cflags[@]}" -DWHOLE_STRING "$out/c_flex.c" -o "$out/flex_c_string"
re2c -b -W -o "$out/c_re2c.c" "$peers/c.re"
cc "${cflags[@]}" "$out/c_re2c.c" -o "$out/re2c_c"
flex -CF -o "$out/basic_flex.c" "$peers/basic.l"
cc "${cflags[@]}" "$out/basic_flex.c" -o "$out/flex_count"
re2c -b -c -W -o "$out/basic_re2c.c" "$peers/basic.re"
cc "${cflags[@]}" "$out/basic_re2c.c" -o "$out/re2c_count"

# Every *.h under /usr/include, in a fixed order; with a stride, every n-th
# of them (the callgrind sample).
headerFiles() {
  find /usr/include -name '*.h' -type f -print0 | LC_ALL=C sort -z |
    awk -v RS='\0' -v ORS='\0' -v n="${1:-1}" '(NR - 1) % n == 0'
}

"$drivers/make_input" c "$size" "$out/gen.c"
"$drivers/make_input" c-line "$size" "$out/line.c"
"$drivers/make_input" basic "$basicSize" "$out/gen.bas"
inputs=(gen line basic)
declare -A inputFile=([gen]=$out/gen.c [line]=$out/line.c [basic]=$out/gen.bas)
declare -A inputText=([gen]="generated C" [line]="generated C on one line"
                      [basic]="generated BASIC" [headers]="the system's C headers")
if [ "$headers" = 1 ]; then
  headerFiles | xargs -0 cat > "$out/headers.c"
  inputs=(gen headers line basic)
  inputFile[headers]=$out/headers.c
  inputText[headers]="the system's C headers ($(headerFiles | tr -cd '\0' | wc -c) files)"
fi

# The programs of each token set: names and commands, the KORVAN driver once
# per mode it lists.
names_c=() commands_c=() names_basic=() commands_basic=()
addDriver() { # set label driver
  local mode
  for mode in $("$3" --modes); do
    eval "names_$1+=(\"$2 \$mode\")"
    eval "commands_$1+=(\"$3 \$mode\")"
  done
}
addDriver c korvan "$drivers/korvan_c"
names_c+=(flex "flex string" re2c)
commands_c+=("$out/flex_c" "$out/flex_c_string" "$out/re2c_c")
addDriver basic korvan "$drivers/korvan_count"
names_basic+=(flex re2c)
commands_basic+=("$out/flex_count" "$out/re2c_count")
if [ -n "${BASELINE:-}" ]; then
  addDriver c baseline "$BASELINE/korvan_c"
  addDriver basic baseline "$BASELINE/korvan_count"
fi
setOf() { case $1 in basic | edge-bas) echo basic ;; *) echo c ;; esac; }
inputFile[edge-c]=$peers/edge.c
inputFile[edge-bas]=$peers/edge.bas

# Every program must report the same token stream, or the timings compare
# nothing: token numbers and texts (-t), with the skipped tokens too (-t -a),
# on the inputs and on the small files of edge cases beside the peers.
for input in edge-c edge-bas "${inputs[@]}"; do
  set=$(setOf "$input")
  eval "names=(\"\${names_$set[@]}\"); commands=(\"\${commands_$set[@]}\")"
  for flags in "-t" "-t -a"; do
    expected=""
    for i in "${!commands[@]}"; do
      got=$(${commands[$i]} $flags "${inputFile[$input]}" 2>/dev/null) ||
        { echo "bench.sh: ${names[$i]} failed on $input" >&2; exit 1; }
      printf '%-8s %-6s %-16s %s\n' "$input" "$flags" "${names[$i]}" "$got"
      if [ -z "$expected" ]; then
        expected=$got
      elif [ "$got" != "$expected" ]; then
        echo "bench.sh: ${names[$i]} disagrees on $input ($flags)" >&2
        exit 1
      fi
    done
  done
done

# The interleaved run: in each round every program scans every input once.
# Wall time from the shell's clock around /usr/bin/time, which reports the
# peak resident set; round 0 warms the caches and is not counted.
# Every timed run must print the tally of the first one on its input.
times=$out/times.txt
: > "$times"
declare -A tally=()
for round in $(seq 0 "$runs"); do
  for input in "${inputs[@]}"; do
    set=$(setOf "$input")
    eval "names=(\"\${names_$set[@]}\"); commands=(\"\${commands_$set[@]}\")"
    for i in "${!commands[@]}"; do
      start=$EPOCHREALTIME
      /usr/bin/time -f '%M' -o "$out/rss.txt" ${commands[$i]} "${inputFile[$input]}" > "$out/tally.txt" 2>/dev/null
      end=$EPOCHREALTIME
      [ -n "${tally[$input]:-}" ] || tally[$input]=$(cat "$out/tally.txt")
      [ "$(cat "$out/tally.txt")" = "${tally[$input]}" ] ||
        { echo "bench.sh: ${names[$i]} timed run disagrees on $input" >&2; exit 1; }
      [ "$round" = 0 ] || printf '%s\t%s\t%s\t%s\n' "$input" "${names[$i]}" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')" "$(cat "$out/rss.txt")" >> "$times"
    done
  done
done

echo
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg); $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "compilers: $(cc --version | head -1), peers -O2, engine $(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt"); $(flex --version), $(re2c --version)"
echo "commit: $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- engine || echo ' (engine changed)'); $runs timed rounds"
for input in "${inputs[@]}"; do
  bytes=$(stat -c %s "${inputFile[$input]}")
  tokens=$(cut -d' ' -f2 <<< "${tally[$input]}")
  echo
  echo "${inputText[$input]}: $bytes bytes, $tokens returned tokens"
  echo
  echo "| program | mean ms | ± ms | fastest ms | MB/s | time / flex | time / re2c | peak RSS MB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  awk -F'\t' -v input="$input" -v bytes="$bytes" '
    $1 == input { n[$2]++; s[$2] += $3; q[$2] += $3 * $3; if ($4 > m[$2]) m[$2] = $4
                  if (!($2 in f) || $3 < f[$2]) f[$2] = $3
                  if (!($2 in seen)) { seen[$2] = 1; order[++k] = $2 } }
    END {
      for (j = 1; j <= k; j++) { p = order[j]; mean[p] = s[p] / n[p] }
      for (j = 1; j <= k; j++) {
        p = order[j]; v = q[p] / n[p] - mean[p] * mean[p]; if (v < 0) v = 0
        printf "| %s | %.0f | %.1f | %.0f | %.1f | %.2f | %.2f | %.1f |\n", p, mean[p] * 1000, sqrt(v) * 1000,
               f[p] * 1000, bytes / mean[p] / 1e6, mean[p] / mean["flex"], mean[p] / mean["re2c"], m[p] / 1024
      }
    }' "$times"
done

if [ "$callgrind" = 1 ]; then
  "$drivers/make_input" c "$cgSize" "$out/cg-gen.c"
  "$drivers/make_input" basic "$cgSize" "$out/cg-gen.bas"
  cgInputs=(gen basic)
  declare -A cgFile=([gen]=$out/cg-gen.c [basic]=$out/cg-gen.bas)
  if [ "$headers" = 1 ]; then
    stride=$(( ($(stat -c %s "$out/headers.c") + cgSize - 1) / cgSize ))
    headerFiles "$stride" | xargs -0 cat > "$out/cg-headers.c"
    cgInputs=(gen headers basic)
    cgFile[headers]=$out/cg-headers.c
    inputText[headers]="${inputText[headers]%% (*}, one file in $stride"
  fi
  # The runs go in parallel: instruction counts do not depend on the load.
  jobsFile=$out/callgrind-jobs.txt
  : > "$jobsFile"
  for input in "${cgInputs[@]}"; do
    set=$(setOf "$input")
    eval "names=(\"\${names_$set[@]}\"); commands=(\"\${commands_$set[@]}\")"
    for i in "${!commands[@]}"; do
      printf '%s\t%s\t%s\n' "$out/cg-$input-$i.ir" "${commands[$i]}" "${cgFile[$input]}" >> "$jobsFile"
    done
  done
  tr '\n' '\0' < "$jobsFile" | xargs -0 -P "$jobs" -I{} bash -c '
    IFS=$'"'"'\t'"'"' read -r result command file <<< "$1"
    valgrind --tool=callgrind --callgrind-out-file=/dev/null $command "$file" 2>&1 >/dev/null |
      sed -n "s/.*Collected : *//p" > "$result"' _ {}
  for input in "${cgInputs[@]}"; do
    set=$(setOf "$input")
    eval "names=(\"\${names_$set[@]}\"); commands=(\"\${commands_$set[@]}\")"
    file=${cgFile[$input]}
    bytes=$(stat -c %s "$file")
    if [ "$set" = c ]; then peer=$out/re2c_c; else peer=$out/re2c_count; fi
    returned=$("$peer" "$file" | cut -d' ' -f2)
    all=$("$peer" -a "$file" | cut -d' ' -f2)
    echo
    echo "instructions (callgrind) on ${inputText[$input]}: $bytes bytes, $returned returned tokens, $all with the skipped ones"
    echo
    echo "| program | instructions | per byte | per returned token | per token with skipped |"
    echo "|---|---:|---:|---:|---:|"
    for i in "${!commands[@]}"; do
      ir=$(tr -d , < "$out/cg-$input-$i.ir")
      awk -v n="${names[$i]}" -v ir="$ir" -v b="$bytes" -v t="$returned" -v a="$all" \
        'BEGIN { printf "| %s | %.0f | %.1f | %.1f | %.1f |\n", n, ir, ir / b, ir / t, ir / a }'
    done
  done
fi

if [ "${ENGINE_BENCH:-0}" = 1 ]; then
  echo
  "$build/benchmarks/engine_bench"
fi
