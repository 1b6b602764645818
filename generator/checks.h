// The checks of what a definition says: token names and output prefixes that
// cannot make the generated C (errors, code 2), and the warnings about lines
// that cannot mean what they say (tokens never returned, anchored tokens that
// cut others short, lower-case letters in a folding table, empty sections).
#ifndef SCANFORGE_CHECKS_H
#define SCANFORGE_CHECKS_H

#include "dfa.h"
#include "options.h"

// After a token line is built as token `number`: its name must be a C
// identifier not yet given in the section; the name of a standard C macro
// or a keyword warns. Keeps the line for the section's end.
void CheckTokenLine(const char* name, short number);
// A %START line has just started a section: the line is kept to locate the
// warning about a section without tokens.
void CheckSectionStart();
// At the end of a section with tokens, before its outputs are written: the
// prefix must make C identifiers and must not name the outputs of an earlier
// section (code 2). Warns for lower-case letters in a table that folds its
// input, tokens that no state returns, and anchored tokens that take states
// of other tokens.
void CheckSection(const SectionOptions& options, const DfaStates& states);
// At the end of a section without tokens: one that a %START began warns.
void CheckEmptySection();
// At the end of the file: a definition without any token line warns.
void CheckDefinitionEnd();

// Returns the module to its program-start state (in-process runs).
void ResetChecks();

#endif
