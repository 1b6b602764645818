// Located diagnostics about the definition file: the reader tells this module
// which line it is on, and a message about that line is followed by
// "FILE:LINE:COL: error: ..." (or "warning:"), the line and a caret.
#ifndef SCANFORGE_DIAGNOSTICS_H
#define SCANFORGE_DIAGNOSTICS_H

#include <cstddef>
#include <string>
#include <string_view>

// A place in the definition file: a line as it was read (leading white space
// included) and a 1-based column in it. A line number of 0 is no place.
struct DefinitionPlace {
    long line = 0;
    int column = 0;
    std::string text;
};

// The file the reader reads; its name starts every located line.
void SetDefinitionFile(const char* name);
// The line the reader has just read, as read from the file without its line
// end, and its number counting from 1.
void SetDefinitionLine(long number, std::string_view raw);
// The column where the expression of the current token line begins; the
// compiler's offsets into the expression are counted from there.
void SetExpressionColumn(int column);
// The column of byte `offset` of the current token line's expression.
int ExpressionColumn(size_t offset);
// The column of the current line's first character that is not white space.
int FirstColumn();
// The current line with a column in it, to locate a warning that is found
// later (at the section's end).
DefinitionPlace PlaceAt(int column);

// Prints the message (a printf format and its arguments) exactly as Fatal
// does, then "FILE:LINE:COL: error: " with the message's text, the current
// definition line and a caret under `column` (1-based in the line as read);
// then raises `code` through the handler stack. Without a current line only
// the message is printed.
[[noreturn]] void FatalAt(int column, short code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// The same at a place kept from an earlier line; without a place only the
// message is printed.
[[noreturn]] void FatalAt(const DefinitionPlace& place, short code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Prints "FILE:LINE:COL: warning: " with the message's text, the current
// definition line and a caret under `column`. Changes no output and no
// status.
void WarnAt(int column, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// The same at a place kept from an earlier line; without a place (a line
// number of 0) the warning is about the whole file: "FILE: warning: ...".
void WarnAt(const DefinitionPlace& place, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Returns the module to its program-start state (in-process runs).
void ResetDiagnostics();

#endif
