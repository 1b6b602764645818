#!/usr/bin/env bash
# The main job: installs what is missing, builds everything (the build also
# generates the BASIC tables from demo/basic.lex), runs scanforge on the
# example definition file examples/calc.lex and shows what it wrote, and ends
# by running the BASIC demo basdemo_a, which prints the tokens of its sample.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset default
cmake --build --preset default -j "${JOBS:-$(nproc)}"

out=build/default/example
rm -rf "$out"
mkdir -p "$out"
echo "--- scanforge -V -I examples/calc.lex -O calc   (in $out)"
(cd "$out" && ../generator/scanforge -V -I ../../../examples/calc.lex -O calc)
echo "--- files written:"
shopt -s nullglob
files=("$out"/*)
if [ ${#files[@]} -eq 0 ]; then
  echo "(none)"
fi
for f in "${files[@]}"; do
  echo "=== $f"
  cat "$f"
done

echo "--- build/default/demo/basdemo_a   (BASIC tables generated from demo/basic.lex)"
build/default/demo/basdemo_a
