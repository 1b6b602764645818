// Random keyword sets for the large-definition benchmarks: distinct upper-case
// words from a fixed seed, and the scanforge definitions built from them.
#ifndef KORVAN_BENCHMARKS_KEYWORDS_H
#define KORVAN_BENCHMARKS_KEYWORDS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// `count` distinct words of 3 to 10 letters A-Z, in the order drawn; the same
// seed gives the same words on every machine, and a smaller count gives a
// prefix of a larger one.
std::vector<std::string> RandomKeywords(std::size_t count, std::uint64_t seed = 14);

// One token per word (K1, K2, ... in word order) and then the token NL for a
// newline, so that word i has token number i + 1 and NL has count + 1.
std::string KeywordDefinition(const std::vector<std::string>& words);

// One token ALT (number 1) whose expression is every word as one alternative,
// then NL (number 2) for a newline.
std::string AlternativeDefinition(const std::vector<std::string>& words);

// Text to scan: every word on a line of its own, the list reshuffled for each
// pass, passes repeated until the text holds at least `minBytes` bytes.
std::string KeywordText(const std::vector<std::string>& words, std::size_t minBytes,
                        std::uint64_t seed = 15);

#endif
