# The Unicode benchmark definition (tools/unibench.sh): identifiers of
# letters, numbers with counted digits, strings with \u escapes, in UTF-8
# mode; any other character is OTHER (first, so every other token wins a
# tie with it). unicode.re is the same lexer for re2c.
%OPTION C Y
%OPTION U Y
%DEFINE HEX [0-9a-fA-F]
OTHER    [^]
ID       [\p{L}_][\p{L}\p{Nd}_]*
NUMBER   [0-9]{1,9}("."[0-9]{1,6})?
STRING   "\""([^"\\\n]|"\\u"{HEX}{4}|"\\"[nt"\\])*"\""
SPACE    [ \t]+
NEWLINE  \n
