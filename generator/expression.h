// The regular-expression compiler: turns one token's expression into an NFA
// fragment built from the section's node pool. Exposes CompileExpression.
#ifndef SCANFORGE_EXPRESSION_H
#define SCANFORGE_EXPRESSION_H

#include <cstddef>

#include "nfa.h"

// Groups may nest this deep; a deeper one is reported as a definition error,
// so no expression can exhaust the compiler's recursion.
constexpr int kMaxGroupNesting = 1000;

// Compiles `expression` into a fragment that ends in the accepting node of
// `token` (which carries the expression's anchors). Errors in the expression
// are reported on the standard error stream and raise code 2.
// The dialect comes from the settings (ExtendedDialect, Utf8Mode, FoldCase);
// errors name their place in the definition line (diagnostics.h).
NfaFragment CompileExpression(const char* expression, uint16_t token);

// The largest count of a counted repetition {n}, {n,} or {n,m}.
constexpr int kMaxRepetition = 1000;
// The most NFA nodes one expression may build: counted repetitions and
// names inside each other multiply, and would otherwise exhaust memory.
constexpr uint32_t kMaxExpressionNodes = 1000000;

// A %DEFINE line of the extended dialect: `name` (at nameColumn of the
// current line) stands for `body` (at bodyColumn) in later expressions as
// {name}, with the meaning it has in the dialect of this line. A malformed
// or repeated name and an error in the body are located errors (code 2).
void DefineName(const char* name, int nameColumn, const char* body, int bodyColumn);
// Forgets every name: a new section starts without them.
void ForgetNames();

// The column of the first lower-case letter that the expression compiled
// last names itself (a character, an escape, a set member or a range end;
// not ".", "~c" or a complemented set); 0 when it names none. A table that
// folds its input to upper case never sees such a letter.
int LowerCaseColumn();

#endif
