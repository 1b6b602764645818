# A small calculator language: numbers, names, the four operators,
# parentheses, assignment and line ends. One token per line: a name, then
# the regular expression. Tables are case-insensitive by default (the engine
# folds the input to upper case), so letters are written in upper case.
NUMBER   [0-9]+(\.[0-9]+)?
NAME     [A-Z_][A-Z0-9_]*
PLUS     \+
MINUS    -
TIMES    \*
DIVIDE   /
LPAREN   \(
RPAREN   \)
ASSIGN   =
WHITE    []+
NEWLINE  \n
