# Engine tests: a small case-insensitive lexer with both anchors, a keyword
# beside identifiers, tokens that need look-ahead past a shorter match, and
# the bytes 0 and 255.
T_BLANK     []+
T_NEWLINE   \n
T_IDENT     [A-Z]+
T_NUMBER    [0-9]+
T_STEP      STEP
T_EQEQ      ==
T_HASH      $#
T_SEMI      ;$
T_NUL       \0
T_FF        \255
T_DOT       \.
T_DOTS      \.\.\.
T_INCLUDE   $#INCLUDE
