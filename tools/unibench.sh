#!/usr/bin/env bash
# Compares scanforge's UTF-8 mode with re2c's on one lexer: identifiers of
# Unicode letters, numbers with counted digits, strings with \u escapes
# (benchmarks/peers/unicode.lex and unicode.re). Reports generation time,
# the size of each compiled table or lexer object (size(1) of gcc -O2
# output) and the scan speed of a multilingual UTF-8 text, after checking
# that both lexers give the same tokens with the same texts. Not part of CI.
#   TEXT   bytes of text to scan (default 8 MiB)
#   RUNS   timed runs per program (default 5)
#   CALLGRIND=1  also counts the instructions of each scanner on 1 MiB of the text
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
textBytes=${TEXT:-8388608}
runs=${RUNS:-5}
for tool in re2c hyperfine gcc size python3; do
  command -v "$tool" >/dev/null || { echo "unibench: $tool is needed" >&2; exit 1; }
done
cmake --preset default >/dev/null
cmake --build --preset default -j "${JOBS:-8}" --target scanforge korvan >/dev/null
scanforge=$root/build/default/generator/scanforge
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
peers=$root/benchmarks/peers
stdlib=$(dirname "$(re2c --help 2>/dev/null | grep -o '/[^ ]*stdlib' | head -1)" 2>/dev/null || true)
[ -f /usr/share/re2c/stdlib/unicode_categories.re ] && stdlib=/usr/share/re2c/stdlib

# A text of many scripts: identifiers, numbers, strings with escapes.
python3 - "$work/text.txt" "$textBytes" <<'PY'
import random, sys
random.seed(16)
words = ["größe", "ñandú", "Ελληνικά", "δέλτα", "текст", "ёжик_1", "汉字", "日本語", "ひらがな", "カタカナ",
         "한국어", "عربي", "עברית", "x1", "snake_case", "_tmp", "Straße", "café", "naïve", "π", "θ2", "ж٣"]
out, size = [], 0
while size < int(sys.argv[2]):
    parts = []
    for _ in range(random.randint(3, 12)):
        k = random.random()
        if k < 0.55:
            parts.append(random.choice(words))
        elif k < 0.75:
            parts.append(str(random.randint(0, 10**random.randint(1, 9))) + random.choice(["", "." + str(random.randint(0, 999999))]))
        elif k < 0.9:
            parts.append('"' + random.choice(["abc", "\\u00e9t\\u00e9", "tab\\tend", "q\\\"q", "日本"]) + '"')
        else:
            parts.append(random.choice(["=", "+", ";", "(", ")", "，", "。", "→"]))
    line = " ".join(parts) + "\n"
    out.append(line)
    size += len(line.encode())
open(sys.argv[1], "w", encoding="utf-8").write("".join(out))
PY

cd "$work"
cp "$peers/unicode.lex" "$peers/unicode.re" "$peers/uni_korvan.c" "$peers/tally.h" .
echo "Generation (hyperfine, $runs runs):"
hyperfine -N -w 1 -r "$runs" --export-json gen.json \
  "$scanforge unicode.lex UNI -N" \
  "re2c -I $stdlib -o uni_re2c.c unicode.re" >/dev/null
jq -r '.results[] | "  \(.command | split(" ")[0] | split("/")[-1]): mean \(.mean * 1000 | floor) ms"' gen.json
"$scanforge" unicode.lex UNI -N
re2c -I "$stdlib" -o uni_re2c.c unicode.re
gcc -O2 -I "$root/engine" -c -x c - -o unitab.o <<<'#include "UNIdef.h"
#include "UNItab.h"'
gcc -O2 -I "$root/engine" -c uni_korvan.c -o uni_korvan.o
gcc -O2 -c uni_re2c.c -o uni_re2c.o
gcc uni_korvan.o "$root/build/default/engine/libkorvan.a" "$root/build/default/utility/libUTILITY.a" -o uni_korvan
gcc uni_re2c.o -o uni_re2c
echo "Sizes (size(1), text+data+bss):"
echo "  scanforge table (UNItab.h, gcc -O2): $(size unitab.o | awk 'NR==2 {print $4}') bytes"
echo "  re2c lexer (gcc -O2, lexer and main): $(size uni_re2c.o | awk 'NR==2 {print $4}') bytes"
a=$(./uni_korvan -t text.txt); b=$(./uni_re2c -t text.txt)
echo "Tokens: korvan: $a"
echo "        re2c:   $b"
[ "$a" = "$b" ] || { echo "unibench: the lexers disagree" >&2; exit 1; }
echo "Scan of $(stat -c %s text.txt) bytes (hyperfine, $runs runs):"
hyperfine -N -w 1 -r "$runs" --export-json scan.json "./uni_korvan text.txt" "./uni_re2c text.txt" >/dev/null
jq -r '.results[] | "  \(.command | split(" ")[0]): mean \(.mean * 1000 | floor) ms, fastest \(.min * 1000 | floor) ms"' scan.json
if [ "${CALLGRIND:-0}" = 1 ]; then
  head -c 1048576 text.txt > small.txt
  # Cut at a line end, so that no sequence is cut off.
  python3 -c 'import sys; d=open("small.txt","rb").read(); open("small.txt","wb").write(d[:d.rfind(b"\n")+1])'
  echo "Instructions on $(stat -c %s small.txt) bytes (callgrind):"
  for p in uni_korvan uni_re2c; do
    n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "./$p" small.txt 2>&1 | awk '/Collected/ {print $NF}')
    echo "  $p: $n"
  done
fi
