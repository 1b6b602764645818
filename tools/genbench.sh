#!/usr/bin/env bash
# Compares scanforge with flex and re2c on large definitions: keyword-only
# definitions of random upper-case words plus a newline token, and one token
# with many alternatives. For every case and generator it reports generation
# time, peak memory, table bytes, gcc -O2 compile time of the output and the
# scan speed of a text of the words, after checking that every scanner gives
# every word back as its own token. A refusal, an error status, a memory cap
# or a timeout is reported with its message. Not part of CI.
#   KEYWORDS      keyword counts (default "250 1000 4000 10000 32766": the last
#                 one with the newline token makes 32,767 tokens, the most
#                 16-bit token numbers hold)
#   ALTERNATIVES  alternative counts of the one-token case (default
#                 "20000 40000 100000")
#   LIMIT         seconds allowed to each generation or compilation (120)
#   MEMORY        MiB of address space allowed to each of them (6144)
#   TEXT          bytes of text to scan (default 8 MiB)
#   RUNS          timed scan runs per program (default 5)
#   TOOLS         generators to run (default "scanforge scanforge-L flex re2c")
#   CALLGRIND=1   also counts the instructions of each scanner on a 1 MiB text
#                 (valgrind --tool=callgrind; repeatable where times are noisy)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
keywords=${KEYWORDS-250 1000 4000 10000 32766}
alternatives=${ALTERNATIVES-20000 40000 100000}
limit=${LIMIT:-120}
memory=${MEMORY:-6144}
textBytes=${TEXT:-8388608}
runs=${RUNS:-5}
tools=${TOOLS:-scanforge scanforge-L flex re2c}

need=()
command -v flex >/dev/null || need+=(flex)
command -v re2c >/dev/null || need+=(re2c)
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v jq >/dev/null || need+=(jq)
[ -x /usr/bin/time ] || need+=(time)
[ "${CALLGRIND:-0}" != 1 ] || command -v valgrind >/dev/null || need+=(valgrind)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi

cmake --preset default >/dev/null
cmake --build --preset default -j "${JOBS:-4}" --target scanforge korvan UTILITY make_keywords
build=$root/build/default
out=$build/genbench
rm -rf "$out"
mkdir -p "$out"
peers=$root/benchmarks/peers
cflags=(-O2 -I "$root/engine" -I "$peers")
libs=("$build/engine/libkorvan.a" "$build/utility/libUTILITY.a")

# The drivers that do not depend on the definition, built once.
cc "${cflags[@]}" -c "$peers/kw_flex_main.c" -o "$out/kw_flex_main.o"
cc "${cflags[@]}" -c "$peers/kw_re2c_main.c" -o "$out/kw_re2c_main.o"
cc "${cflags[@]}" -DKW_STATIC -c "$peers/kw_korvan.c" -o "$out/kw_korvan_static.o"
cc "${cflags[@]}" -c "$peers/kw_korvan.c" -o "$out/kw_korvan_llt.o"
c++ "$out/kw_korvan_llt.o" "${libs[@]}" -o "$out/kw_korvan_llt"

# Run "$@" in directory $1 under the time and memory caps, its output in
# $2.out and $2.err; sets status, seconds (wall time), rssMB (peak resident
# set) and message (empty on success; else the reason and the last lines of
# its standard error).
Step() {
  local where=$1 log=$2
  shift 2
  local t0=$EPOCHREALTIME
  set +e
  (cd "$where" && ulimit -v $((memory * 1024)) && exec /usr/bin/time -f %M -o "$log.rss" timeout -k 5 "$limit" "$@") \
    >"$log.out" 2>"$log.err"
  status=$?
  set -e
  seconds=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
  rssMB=$(tail -n 1 "$log.rss" 2>/dev/null | awk '/^[0-9]+$/ { printf "%.0f", $1 / 1024 }') || true
  # A step killed at the time limit leaves no trustworthy peak.
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || rssMB=""
  message=""
  if [ "$status" -ne 0 ]; then
    local text
    # The generator's banner is no part of the reason.
    text=$(grep -v -e '^KORVAN Version' -e '^[[:space:]]*$' "$log.err" | tail -n 3 | tr '\n\t' '  ' | sed 's/ *$//' | cut -c1-240) || true
    case $status in
      124) message="timeout after ${limit} s" ;;
      137) message="killed by signal 9 (timeout after ${limit} s, or out of memory)" ;;
      129|13[0-9]|14[0-9]|15[0-9]) message="exit status $status (killed by signal $((status - 128)))" ;;
      *) message="exit status $status" ;;
    esac
    [ -z "$text" ] || message="$message: $text"
  fi
}

# Bytes of an object's data sections (.data*, .rodata*) and of its code (.text*).
DataBytes() { size -A -d "$1" | awk '$1 ~ /^\.(data|rodata)/ { s += $2 } END { print s + 0 }'; }
CodeBytes() { size -A -d "$1" | awk '$1 ~ /^\.text/ { s += $2 } END { print s + 0 }'; }

results=$out/results.md
{
  echo "| case | generator | generation s | peak RSS MB | table bytes | code bytes | compile s | scan MB/s | result |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---|"
} >"$results"

# One result; a case's rows are kept by generator and written in the order of
# $tools once the case is done.
declare -A rows
instructions=$out/instructions.md
{
  echo "| case | generator | instructions | per byte | per token |"
  echo "|---|---|---:|---:|---:|"
} >"$instructions"
Row() { # case tool gen rss table code compile speed result
  rows[$2]=$(printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |' "$@")
  printf '%-20s %-12s gen %-8s rss %-6s table %-9s code %-8s cc %-7s %-7s %s\n' "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8" "$9"
}
FlushRows() {
  local tool
  for tool in $tools; do
    [ -z "${rows[$tool]:-}" ] || echo "${rows[$tool]}" >>"$results"
  done
  rows=()
}

RunCase() { # kind count
  local kind=$1 count=$2 dir=$out/$1-$2 label
  label="$count $kind"
  mkdir -p "$dir"
  "$build/benchmarks/make_keywords" "$kind" "$count" "$dir" "$textBytes"
  local input=$dir/input.txt expected
  expected=$(cat "$dir/expected")
  local -a names=() commands=()
  local -A gen=() rss=() table=() code=() compile=()
  local tool
  for tool in $tools; do
    local g="" r="" tb="" cb="" ct="" exe=""
    case $tool in
      scanforge) mkdir -p "$dir/sf"; Step "$dir/sf" "$dir/sf/gen" "$build/generator/scanforge" ../kw.lex KW ;;
      scanforge-L) mkdir -p "$dir/sfL"; Step "$dir/sfL" "$dir/sfL/gen" "$build/generator/scanforge" ../kw.lex KW -L ;;
      flex) Step "$dir" "$dir/flexgen" flex -o kw_flex.c kw.l ;;
      re2c) Step "$dir" "$dir/re2cgen" re2c -b -o kw_re2c.c kw.re ;;
      *) echo "genbench.sh: unknown generator $tool" >&2; exit 2 ;;
    esac
    g=$seconds r=$rssMB
    if [ "$status" -ne 0 ]; then
      Row "$label" "$tool" "$g" "$r" "" "" "" "" "generation failed ($message)"
      continue
    fi
    # Compile the generated output on its own (tables only for scanforge).
    local src obj
    case $tool in
      scanforge)
        printf '#include "KORVAN.H"\n#include "KWdef.h"\n#include "KWtab.h"\n' >"$dir/sf/tables.c"
        src=$dir/sf/tables.c obj=$dir/sf/tables.o ;;
      scanforge-L) src="" ;;
      flex) src=$dir/kw_flex.c obj=$dir/kw_flex.o ;;
      re2c) src=$dir/kw_re2c.c obj=$dir/kw_re2c.o ;;
    esac
    if [ -z "$src" ]; then
      tb=$(stat -c %s "$dir/sfL/KW.LLT")
      cb="" ct="loaded"
      exe="$out/kw_korvan_llt $input $dir/sfL/KW.LLT"
    else
      Step "$dir" "$obj" cc "${cflags[@]}" -I "$(dirname "$src")" -c "$src" -o "$obj"
      ct=$seconds
      if [ "$status" -ne 0 ]; then
        Row "$label" "$tool" "$g" "$r" "" "" "$ct" "" "compile failed ($message)"
        continue
      fi
      tb=$(DataBytes "$obj") cb=$(CodeBytes "$obj")
      case $tool in
        scanforge) c++ "$out/kw_korvan_static.o" "$obj" "${libs[@]}" -o "$dir/kw_korvan"; exe="$dir/kw_korvan $input" ;;
        flex) cc "$out/kw_flex_main.o" "$obj" -o "$dir/kw_flex"; exe="$dir/kw_flex $input" ;;
        re2c) cc "$out/kw_re2c_main.o" "$obj" -o "$dir/kw_re2c"; exe="$dir/kw_re2c $input" ;;
      esac
    fi
    # Every word must come back as its own token before anything is timed.
    local got
    got=$($exe 2>"$dir/$tool.scan.err") || got="$got $(tail -n 1 "$dir/$tool.scan.err")"
    if [ "$got" != "$expected" ]; then
      Row "$label" "$tool" "$g" "$r" "$tb" "$cb" "$ct" "" "wrong tokens: $got (expected $expected)"
      continue
    fi
    names+=("$tool")
    commands+=("$exe")
    gen[$tool]=$g rss[$tool]=$r table[$tool]=$tb code[$tool]=$cb compile[$tool]=$ct
  done
  if [ ${#names[@]} -eq 0 ]; then
    return
  fi
  local args=() i
  for i in "${!names[@]}"; do
    args+=(-n "${names[$i]}" "${commands[$i]}")
  done
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$dir/hyperfine.json" "${args[@]}" >/dev/null
  local bytes
  bytes=$(stat -c %s "$input")
  for i in "${!names[@]}"; do
    tool=${names[$i]}
    local speed
    speed=$(jq -r --arg n "$tool" --argjson b "$bytes" \
      '.results[] | select(.command == $n) | $b / .mean / 1e6 | . * 10 | round / 10' "$dir/hyperfine.json")
    Row "$label" "$tool" "${gen[$tool]}" "${rss[$tool]}" "${table[$tool]}" "${code[$tool]}" "${compile[$tool]}" "$speed" "same tokens"
  done
  if [ "${CALLGRIND:-0}" = 1 ]; then
    # The same words in a shorter text; the commands name the long one.
    mkdir -p "$dir/small"
    "$build/benchmarks/make_keywords" "$kind" "$count" "$dir/small" 1048576
    local small=$dir/small/input.txt smallExpected smallTokens ir got
    smallExpected=$(cat "$dir/small/expected")
    smallTokens=$(cut -d' ' -f2 <<<"$smallExpected")
    bytes=$(stat -c %s "$small")
    for i in "${!names[@]}"; do
      got=$(${commands[$i]/$input/$small} 2>/dev/null) || true
      if [ "$got" != "$smallExpected" ]; then
        echo "| $label | ${names[$i]} | wrong tokens on the short text | | |" >>"$instructions"
        continue
      fi
      ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null ${commands[$i]/$input/$small} 2>&1 >/dev/null |
           sed -n 's/.*Collected : *//p')
      awk -v c="$label" -v n="${names[$i]}" -v ir="$ir" -v b="$bytes" -v t="$smallTokens" \
        'BEGIN { printf "| %s | %s | %d | %.1f | %.1f |\n", c, n, ir, ir / b, ir / t }' >>"$instructions"
    done
  fi
}

for n in $keywords; do RunCase keywords "$n"; FlushRows; done
for n in $alternatives; do RunCase alternatives "$n"; FlushRows; done

echo
echo "scan text: $textBytes bytes or more per case, every word once per pass; $runs runs each"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(date -u '+%Y-%m-%d %H:%M UTC'); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "versions: $(flex --version), $(re2c --version), $(cc --version | head -n 1)"
echo
cat "$results"
if [ "${CALLGRIND:-0}" = 1 ]; then
  echo
  echo "instructions on a text of 1 MiB or more per case (valgrind --tool=callgrind):"
  echo
  cat "$instructions"
fi
