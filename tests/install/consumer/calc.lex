NUMBER  [0-9]+
NAME    [A-Z][A-Z0-9]*
PLUS    \+
WHITE   []+
NEWLINE \n
