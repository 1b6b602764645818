#!/usr/bin/env bash
# The counting drivers of benchmarks/ in every mode they list, beside the
# flex and re2c lexers of benchmarks/peers, on the edge-case files and on
# small generated C and BASIC: the comparisons of tools/bench.sh rest on
# their tallies being equal. The programs that scan the input whole must all
# agree; so must the pieces programs, which lex one stream or buffer per
# piece (benchmarks/peers/tally.h), at several piece sizes. Since every
# pieces program cuts with the same code, agreement alone would not see a
# cut that loses or repeats bytes, so the pieces' tallies are also held to
# what a right cut gives: every byte in some token (-a, the C set lets no
# byte go unmatched), the whole input's tally where a piece ends at no
# token's middle (BASIC has no token over a line end; one piece larger than
# the file), and a different tally where a cut opens a comment.
# Usage: drivers_agree_test.sh KORVAN_C KORVAN_COUNT MAKE_INPUT PEERS_DIR
#        C_TABLES_DIR BASIC_TABLES_DIR WORK_DIR
set -euo pipefail
korvanC=$1 korvanCount=$2 makeInput=$3 peers=$4 cTables=$5 basicTables=$6 work=$7
mkdir -p "$work"
cd "$work"

# The peers as tools/bench.sh builds them (without its optimisation: only
# the tallies count here).
cflags=(-I "$peers" -I "$cTables" -I "$basicTables")
flex -CF -o c_flex.c "$peers/c.l"
cc "${cflags[@]}" c_flex.c -o flex_c
cc "${cflags[@]}" -DWHOLE_STRING c_flex.c -o flex_c_string
cc "${cflags[@]}" -DPIECES c_flex.c -o flex_c_pieces
re2c -b -W -o c_re2c.c "$peers/c.re"
cc "${cflags[@]}" c_re2c.c -o re2c_c
cc "${cflags[@]}" -DPIECES c_re2c.c -o re2c_c_pieces
flex -CF -o basic_flex.c "$peers/basic.l"
cc "${cflags[@]}" basic_flex.c -o flex_count
cc "${cflags[@]}" -DPIECES basic_flex.c -o flex_count_pieces
re2c -b -c -W -o basic_re2c.c "$peers/basic.re"
cc "${cflags[@]}" basic_re2c.c -o re2c_count
cc "${cflags[@]}" -DPIECES basic_re2c.c -o re2c_count_pieces

"$makeInput" c 60000 gen.c
"$makeInput" basic 40000 gen.bas

# The programs of a token set and a group (whole or pieces), one command a line.
programs() { # set group
  local driver=$korvanC peer=c mode
  [ "$1" = c ] || { driver=$korvanCount; peer=count; }
  for mode in $("$driver" --modes); do
    case $mode in pieces*) [ "$2" = pieces ] && echo "$driver $mode" ;; *) [ "$2" = whole ] && echo "$driver $mode" ;; esac
  done
  if [ "$2" = whole ]; then
    echo "./flex_$peer"
    [ "$1" = basic ] || echo ./flex_c_string
    echo "./re2c_$peer"
  else
    echo "./flex_${peer}_pieces"
    echo "./re2c_${peer}_pieces"
  fi
}

# Failures are written down in a file, as agreed runs in a subshell.
: > failures.txt
fail() { echo "FAIL: $*" | tee -a failures.txt >&2; }

# The tally all programs of a group give (PIECE_BYTES as set), or a failure
# naming the first that differs.
agreed() { # set group input flags...
  local set=$1 group=$2 input=$3 command got expected="" first=""
  shift 3
  while read -r command; do
    got=$($command "$@" "$input" 2>/dev/null) || { fail "$command $* $input exits with $?"; continue; }
    [ -n "$got" ] || { fail "$command $* $input prints no tally"; continue; }
    if [ -z "$first" ]; then
      expected=$got first=$command
    elif [ "$got" != "$expected" ]; then
      fail "$command $* $input (PIECE_BYTES=${PIECE_BYTES:-}): $got, but $first: $expected"
    fi
  done < <(programs "$set" "$group")
  echo "$expected"
}

bytesOf() { sed 's/.*bytes \([0-9]*\).*/\1/' <<< "$1"; }

for input in "$peers/edge.c" gen.c "$peers/edge.bas" gen.bas; do
  case $input in *.bas) set=basic ;; *) set=c ;; esac
  size=$(stat -c %s "$input")
  for flags in "-t" "-t -a"; do
    whole=$(agreed "$set" whole "$input" $flags)
    for pieceBytes in 1 7 64 256 $((size + 1)); do
      pieces=$(PIECE_BYTES=$pieceBytes agreed "$set" pieces "$input" $flags)
      if [ "$flags" = "-t -a" ] && [ "$(bytesOf "$pieces")" != "$size" ]; then
        fail "pieces of $pieceBytes bytes cover $(bytesOf "$pieces") of the $size bytes of $input"
      fi
      if { [ "$set" = basic ] || [ "$pieceBytes" -gt "$size" ]; } && [ "$pieces" != "$whole" ]; then
        fail "pieces of $pieceBytes bytes of $input: $pieces, the whole input: $whole"
      fi
      if [ "$set" = c ] && [ "$pieceBytes" = 1 ] && [ "$pieces" = "$whole" ]; then
        fail "a line a piece of $input gives the whole input's tally, though a cut opens a comment there"
      fi
    done
  done
done

# A piece size that is no number is refused, not taken as the default.
if PIECE_BYTES=0 ./re2c_c_pieces "$peers/edge.c" > /dev/null 2>&1; then
  fail "PIECE_BYTES=0 is taken"
fi

[ ! -s failures.txt ] || { echo "$(wc -l < failures.txt) failures" >&2; exit 1; }
echo "all drivers agree"
