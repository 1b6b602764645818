// The differential check: random definitions and inputs, run through the
// generator and the engine and compared token by token with the reference
// matcher; plus the shrinker that cuts a failing case down for the report.
#ifndef KORVAN_TESTS_DIFFERENTIAL_H
#define KORVAN_TESTS_DIFFERENTIAL_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace differential {

// One generated case: a one-section definition and the inputs scanned with it.
struct Case {
    std::vector<std::string> expressions;  // the rest of each token line, as written
    bool case_sensitive = false;
    int base = 1;                 // first token number
    bool base_on_command_line = false;  // -B instead of a %TOKENSTART line
    // Tokens of a section before the one under test (0: none); the tested
    // section then starts with %START and is numbered on from them.
    int earlier_tokens = 0;
    bool loadable = false;  // scanned from the .LLT file, else from the static table
    bool texts = false;     // loadable only: token lines carry texts x1, x2, ...
    // The tested section's expression language: the classic one, the
    // extended dialect (%OPTION X Y) or its UTF-8 mode (%OPTION U Y).
    enum Dialect { Classic, Extended, Utf8 } dialect = Classic;
    // Extended dialects only: %DEFINE lines N1, N2, ... with these bodies,
    // written before the token lines (a later one may use an earlier one).
    std::vector<std::string> defines;
    bool fold = false;  // %OPTION I Y in the tested section: case-insensitive patterns

    std::vector<std::string> inputs;
};

// The definition file scanforge reads for the case.
std::string DefinitionText(const Case& c);

// A random case; the same generator state gives the same case.
Case RandomCase(std::mt19937_64& rng);

// Runs the case through scanforge (in a child process, on a definition file
// in `dir`) and the engine, and compares with the reference. Empty when all
// agree; kTooLarge when the generator refused the table as too large for its
// 16-bit format (a defined outcome, but one that tests nothing); otherwise a
// description of the first disagreement.
extern const char* const kTooLarge;
std::string Check(const Case& c, const std::string& dir);

// The smallest case found, by removing tokens, characters and inputs, that
// still disagrees.
Case Shrink(Case c, const std::string& dir);

// The case as a readable block for a failure report.
std::string Show(const Case& c);

}  // namespace differential

#endif
