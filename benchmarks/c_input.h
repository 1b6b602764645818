// A C program text of a chosen size, made from a fixed seed, that the C
// lexer comparison scans: the same bytes each run and on every build.
#ifndef KORVAN_BENCH_C_INPUT_H
#define KORVAN_BENCH_C_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

// About `bytes` bytes of C: preprocessor lines, declarations, structures and
// functions whose bodies use every keyword and operator, decimal,
// hexadecimal and floating numbers with suffixes, strings and character
// constants with escapes, both comment forms, blanks, tabs and newlines.
// With `oneLine` the text is a single line (blanks instead of newlines, no
// line comments), for the memory of a stream over one long line.
std::string CInput(size_t bytes, bool oneLine, uint32_t seed = 20261223);

#endif
