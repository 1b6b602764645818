// A BASIC-like program text of a chosen size, made from a fixed seed, that
// the engine benchmark and the peer comparison scan: the same bytes each run.
#ifndef KORVAN_BENCH_BASIC_INPUT_H
#define KORVAN_BENCH_BASIC_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

// About `bytes` bytes of numbered BASIC lines: keywords and identifiers in
// mixed case, integers, decimals and exponents, quoted strings, operators,
// blanks and tabs, and now and then a line-start include directive. Every
// byte belongs to some token of the demo's BASIC table, and the text ends
// with a newline.
std::string BasicInput(size_t bytes, uint32_t seed = 20261222);

#endif
