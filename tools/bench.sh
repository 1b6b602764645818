#!/usr/bin/env bash
# Compares the KORVAN engine with flex -CF and re2c -b on two token sets: a
# C lexer (benchmarks/peers/c.lex, c.l, c.re) over generated C, over the
# system's C headers and over generated C on one single line (flex also over
# its own copy of the whole file, "flex string"), and the demo's
# BASIC table (basic.l, basic.re) over generated BASIC. The "pieces" rows
# lex many small texts instead of one large one: the input cut after the
# first newline at or past every PIECE_BYTES bytes (benchmarks/peers/tally.h),
# one stream or buffer per piece, in order (timed on generated C, counted
# by callgrind on every input but the one-line one). Builds the engine's
# counting drivers and the peer lexers, checks that every program reports
# the same token stream (token numbers and texts, skipped tokens included
# and left out; the pieces programs the same as one another), then times
# all of them in one interleaved run (round after round, every program once
# per round) with their peak resident memory, and counts instructions under
# callgrind. Not part of CI.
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
#   PIECE_BYTES     the least size of a piece in the pieces rows (default 256)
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
export PIECE_BYTES=${PIECE_BYTES:-256}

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
cc "${cflags[@]}" -DPIECES "$out/c_flex.c" -o "$out/flex_c_pieces"
re2c -b -W -o "$out/c_re2c.c" "$peers/c.re"
cc "${cflags[@]}" "$out/c_re2c.c" -o "$out/re2c_c"
cc "${cflags[@]}" -DPIECES "$out/c_re2c.c" -o "$out/re2c_c_pieces"
flex -CF -o "$out/basic_flex.c" "$peers/basic.l"
cc "${cflags[@]}" "$out/basic_flex.c" -o "$out/flex_count"
cc "${cflags[@]}" -DPIECES "$out/basic_flex.c" -o "$out/flex_count_pieces"
re2c -b -c -W -o "$out/basic_re2c.c" "$peers/basic.re"
cc "${cflags[@]}" "$out/basic_re2c.c" -o "$out/re2c_count"
cc "${cflags[@]}" -DPIECES "$out/basic_re2c.c" -o "$out/re2c_count_pieces"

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
names_c+=(flex "flex string" re2c "flex pieces" "re2c pieces")
commands_c+=("$out/flex_c" "$out/flex_c_string" "$out/re2c_c" "$out/flex_c_pieces" "$out/re2c_c_pieces")
addDriver basic korvan "$drivers/korvan_count"
names_basic+=(flex re2c "flex pieces" "re2c pieces")
commands_basic+=("$out/flex_count" "$out/re2c_count" "$out/flex_count_pieces" "$out/re2c_count_pieces")
if [ -n "${BASELINE:-}" ]; then
  addDriver c baseline "$BASELINE/korvan_c"
  addDriver basic baseline "$BASELINE/korvan_count"
fi
setOf() { case $1 in basic | edge-bas) echo basic ;; *) echo c ;; esac; }
# The pieces programs report the tally over all pieces: a comment that a cut
# leaves open ends with its piece, so they agree with one another, not
# always with the programs that scan the input whole. "pieces" or "whole"
# for a program's name; whether a program runs on an input in a step
# (check, time or callgrind): the pieces programs are checked on every
# input but the one-line one (a single piece), counted by callgrind on all
# of its inputs, and, to keep the script's running time, timed on generated
# C only.
groupOf() { case $1 in *pieces*) echo pieces ;; *) echo whole ;; esac; }
runsOn() { # step input name
  [ "$(groupOf "$3")" = whole ] && return 0
  case $1 in
    check) [ "$2" != line ] ;;
    time) [ "$2" = gen ] ;;
    *) true ;;
  esac
}
# The program that scans the whole input the way a pieces program scans
# each piece (in memory, the same calls), for the cost a piece adds.
wholeOf() { # set name
  case $2 in
    *" pieces-buffer") echo "${2% pieces-buffer} scan-buffer" ;;
    *" pieces-string") echo "${2% pieces-string} string" ;;
    "flex pieces") if [ "$1" = c ]; then echo "flex string"; else echo flex; fi ;;
    *" pieces") echo "${2% pieces}" ;;
  esac
}
inputFile[edge-c]=$peers/edge.c
inputFile[edge-bas]=$peers/edge.bas

# Every program must report the same token stream, or the timings compare
# nothing: token numbers and texts (-t), with the skipped tokens too (-t -a),
# on the inputs and on the small files of edge cases beside the peers.
for input in edge-c edge-bas "${inputs[@]}"; do
  set=$(setOf "$input")
  eval "names=(\"\${names_$set[@]}\"); commands=(\"\${commands_$set[@]}\")"
  for flags in "-t" "-t -a"; do
    declare -A expected=()
    for i in "${!commands[@]}"; do
      runsOn check "$input" "${names[$i]}" || continue
      group=$(groupOf "${names[$i]}")
      got=$(${commands[$i]} $flags "${inputFile[$input]}" 2>/dev/null) ||
        { echo "bench.sh: ${names[$i]} failed on $input" >&2; exit 1; }
      printf '%-8s %-6s %-20s %s\n' "$input" "$flags" "${names[$i]}" "$got"
      if [ -z "${expected[$group]:-}" ]; then
        expected[$group]=$got
      elif [ "$got" != "${expected[$group]}" ]; then
        echo "bench.sh: ${names[$i]} disagrees on $input ($flags)" >&2
        exit 1
      fi
    done
  done
done

# The interleaved run: in each round every program scans every input once.
# Wall time from the shell's clock around /usr/bin/time, which reports the
# peak resident set and the user and system CPU time (the kernel's, which
# tells a program's own work from its reading and paging: the programs that
# read the whole input into memory first pay that in system time); round 0
# warms the caches and is not counted.
# Every timed run must print the tally of the first one of its group on its
# input.
times=$out/times.txt
: > "$times"
declare -A tally=()
for round in $(seq 0 "$runs"); do
  for input in "${inputs[@]}"; do
    set=$(setOf "$input")
    eval "names=(\"\${names_$set[@]}\"); commands=(\"\${commands_$set[@]}\")"
    for i in "${!commands[@]}"; do
      runsOn time "$input" "${names[$i]}" || continue
      key="$input $(groupOf "${names[$i]}")"
      start=$EPOCHREALTIME
      /usr/bin/time -f '%M\t%U\t%S' -o "$out/rss.txt" ${commands[$i]} "${inputFile[$input]}" > "$out/tally.txt" 2>/dev/null
      end=$EPOCHREALTIME
      [ -n "${tally[$key]:-}" ] || tally[$key]=$(cat "$out/tally.txt")
      [ "$(cat "$out/tally.txt")" = "${tally[$key]}" ] ||
        { echo "bench.sh: ${names[$i]} timed run disagrees on $input" >&2; exit 1; }
      [ "$round" = 0 ] || printf '%s\t%s\t%s\t%s\n' "$input" "${names[$i]}" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')" "$(cat "$out/rss.txt")" >> "$times"
    done
  done
done

echo
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg); $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "compilers: $(cc --version | head -1), peers -O2, engine $(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt"); $(flex --version), $(re2c --version)"
echo "commit: $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- engine || echo ' (engine changed)'); $runs timed rounds; pieces of at least $PIECE_BYTES bytes"
# The pieces of a file: a piece ends after the first newline at or past its
# PIECE_BYTES-th byte (as tally.h cuts), the last one at the end.
pieceCount() {
  LC_ALL=C awk -v p="$PIECE_BYTES" '{ at += length($0) + 1; if (at >= p) { n++; at = 0 } }
                                    END { print n + (at > 0) }' "$1"
}
for input in "${inputs[@]}"; do
  bytes=$(stat -c %s "${inputFile[$input]}")
  tokens=$(cut -d' ' -f2 <<< "${tally[$input whole]}")
  pieces=""
  [ -z "${tally[$input pieces]:-}" ] ||
    pieces=", $(pieceCount "${inputFile[$input]}") pieces ($(cut -d' ' -f2 <<< "${tally[$input pieces]}") returned tokens over them)"
  echo
  echo "${inputText[$input]}: $bytes bytes, $tokens returned tokens$pieces"
  echo
  echo "| program | mean ms | ± ms | fastest ms | MB/s | time / flex | time / re2c | user ms | system ms | peak RSS MB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  awk -F'\t' -v input="$input" -v bytes="$bytes" '
    $1 == input { n[$2]++; s[$2] += $3; q[$2] += $3 * $3; if ($4 > m[$2]) m[$2] = $4
                  u[$2] += $5; y[$2] += $6
                  if (!($2 in f) || $3 < f[$2]) f[$2] = $3
                  if (!($2 in seen)) { seen[$2] = 1; order[++k] = $2 } }
    END {
      for (j = 1; j <= k; j++) { p = order[j]; mean[p] = s[p] / n[p] }
      for (j = 1; j <= k; j++) {
        p = order[j]; v = q[p] / n[p] - mean[p] * mean[p]; if (v < 0) v = 0
        printf "| %s | %.0f | %.1f | %.0f | %.1f | %.2f | %.2f | %.0f | %.0f | %.1f |\n", p, mean[p] * 1000,
               sqrt(v) * 1000, f[p] * 1000, bytes / mean[p] / 1e6, mean[p] / mean["flex"], mean[p] / mean["re2c"],
               u[p] / n[p] * 1000, y[p] / n[p] * 1000, m[p] / 1024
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
  rm -f "$out"/cg-*.ir
  for input in "${cgInputs[@]}"; do
    set=$(setOf "$input")
    eval "names=(\"\${names_$set[@]}\"); commands=(\"\${commands_$set[@]}\")"
    for i in "${!commands[@]}"; do
      runsOn callgrind "$input" "${names[$i]}" || continue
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
    declare -A returned=() all=()
    for group in whole pieces; do
      [ "$group" = whole ] || peer=${peer}_pieces
      returned[$group]=$("$peer" "$file" | cut -d' ' -f2)
      all[$group]=$("$peer" -a "$file" | cut -d' ' -f2)
    done
    pieces=$(pieceCount "$file")
    echo
    echo "instructions (callgrind) on ${inputText[$input]}: $bytes bytes, ${returned[whole]} returned tokens, ${all[whole]} with the skipped ones; $pieces pieces, ${returned[pieces]} and ${all[pieces]} tokens over them"
    echo
    echo "| program | instructions | per byte | per returned token | per token with skipped | per piece | per piece above the whole input |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    declare -A irOf=()
    for i in "${!commands[@]}"; do
      [ ! -f "$out/cg-$input-$i.ir" ] || irOf[${names[$i]}]=$(tr -d , < "$out/cg-$input-$i.ir")
    done
    for i in "${!commands[@]}"; do
      [ -n "${irOf[${names[$i]}]:-}" ] || continue
      group=$(groupOf "${names[$i]}")
      whole=""
      [ "$group" = whole ] || whole=$(wholeOf "$set" "${names[$i]}")
      awk -v n="${names[$i]}" -v ir="${irOf[${names[$i]}]}" -v b="$bytes" -v t="${returned[$group]}" \
          -v a="${all[$group]}" -v p="$([ "$group" = pieces ] && echo "$pieces")" \
          -v w="$whole" -v wir="$([ -z "$whole" ] || echo "${irOf[$whole]:-}")" \
        'BEGIN { printf "| %s | %.0f | %.1f | %.1f | %.1f | %s | %s |\n", n, ir, ir / b, ir / t, ir / a,
                        p == "" ? "" : sprintf("%.0f", ir / p),
                        wir == "" ? "" : sprintf("%.0f (over %s)", (ir - wir) / p, w) }'
    done
  done
fi

if [ "${ENGINE_BENCH:-0}" = 1 ]; then
  echo
  "$build/benchmarks/engine_bench"
fi
