// The definition-file reader: reads the file named by InputFileName line by
// line, applies the directives to the settings as it meets them, and hands
// out the token lines and section ends one at a time.
#ifndef SCANFORGE_READER_H
#define SCANFORGE_READER_H

#include <string>

#include "diagnostics.h"

// The fields of one token line; flags and text are null while their table
// is off. The strings live until the next ReadItem.
struct TokenLine {
    const char* name;
    const char* flags;
    const char* text;
    const char* expression;
};

// A %DEFINE line of the extended dialect: the name as written (up to white
// space) and the rest of the line, with their columns.
struct DefineLine {
    std::string name;
    int nameColumn = 0;
    std::string body;
    int bodyColumn = 0;
};

enum class ItemKind { Token, Define, Start, End };

struct ReaderItem {
    ItemKind kind;
    TokenLine token;     // for Token
    std::string prefix;  // for Start: the word after %START
    DefineLine define;   // for Define
};

// Opens the definition file; one that cannot be opened, or a directory, is
// "Can't open input file" with code 5.
void OpenDefinition();
// Reads on to the next token line, %START line or the end of the file,
// applying every directive on the way; their errors are reported with code
// 2 (an unknown directive ends the program with status 1). A failed read is
// "Can't read input file" with the system's reason and code 5.
ReaderItem ReadItem();
// Starts the section that a %START names: an empty name is "%START requires
// name" with code 2; otherwise it becomes the output prefix, cut to 5
// characters. The new section starts in the classic dialect.
void StartSection(const std::string& prefix);
// Where the output prefix was last set (its word on a %OUTPUTPREFIX or
// %START line); no place while it is the command line's.
DefinitionPlace PrefixPlace();
// The rest of the current line, trailing white space removed (a backslash
// keeps the white space after it): the expression of a token line.
void LastSegment();

// Returns the module to its program-start state, releasing what it holds.
void ResetReader();

#endif
