// Drives the engine the way applications do and records what it answers as
// reference pieces, so that the differential test and the fuzzers compare
// the engine with the reference (and pull mode with push mode) the same way.
#ifndef KORVAN_TESTS_DRIVE_H
#define KORVAN_TESTS_DRIVE_H

#include <string>
#include <vector>

#include "reference.h"

namespace drive {

using reference::Piece;

// Bytes outside printable ASCII as \xNN, for reports.
std::string Printable(const std::string& s);

// Texts are terminated strings: a token holding the byte 0 shows up to it.
std::string CText(const std::string& s);
// The pieces with every token text cut as the engine's terminated text is.
std::vector<Piece> WithCTexts(std::vector<Piece> pieces);

// Opens a function stream on object `h` that delivers `input` (any bytes)
// and then -1 on every further call. One such stream at a time.
short OpenFeed(short h, const std::string* input);

// Pull mode: each token taken with its text and advanced past; a position
// with no token recorded as 0 with its character and stepped over with
// AdvanceChar; ends with -1 (or -3 with lexerror). When `expected` is given,
// every other token also checks NextToken and NextTokenText against the
// following expected piece; a disagreement there, or an AdvanceToken result
// that the next ThisToken contradicts, goes to `problem`. With
// `through_nested` the -1 at a nested file's end is recorded and advanced
// past, and the scan goes on in the enclosing file.
std::vector<Piece> Pull(short s, size_t length, const std::vector<Piece>* expected,
                        std::string* problem, bool through_nested = false);

// Push mode: one BuildToken per byte, then -1 until the end is reported;
// stops at the first -3 (recorded with lexerror).
std::vector<Piece> Push(short s, const std::string& input);

// What push mode must give for a pull-mode result: the same pieces up to the
// first position where no token matches, which it reports as -3 with
// lexerror -2.
std::vector<Piece> PushExpectation(const std::vector<Piece>& pull);

}  // namespace drive

#endif
