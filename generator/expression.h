// The regular-expression compiler: turns one token's expression into an NFA
// fragment built from the section's node pool. Exposes CompileExpression.
#ifndef SCANFORGE_EXPRESSION_H
#define SCANFORGE_EXPRESSION_H

#include "nfa.h"

// Groups may nest this deep; a deeper one is reported as a definition error,
// so no expression can exhaust the compiler's recursion.
constexpr int kMaxGroupNesting = 1000;

// Compiles `expression` into a fragment that ends in the accepting node of
// `token` (which carries the expression's anchors). Errors in the expression
// are reported on the standard error stream and raise code 2.
NfaFragment CompileExpression(const char* expression, uint16_t token);

// The column of the first lower-case letter that the expression compiled
// last names itself (a character, an escape, a set member or a range end;
// not ".", "~c" or a complemented set); 0 when it names none. A table that
// folds its input to upper case never sees such a letter.
int LowerCaseColumn();

#endif
