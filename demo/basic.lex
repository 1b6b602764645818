# The BASIC table of the demo programs: 50 tokens numbered from 1 in the
# order below. The table is case-insensitive, so the engine folds input to
# upper case and the expressions name upper-case letters only. Where two
# tokens match the same text the later one wins, which is why the keywords
# come after the identifier.
%OUTPUTPREFIX BASIC
%TOKENSTART 1
%OPTION C N

# Blanks and line ends.
WHITESPACE   []+
NEWLINE      \n

# Words, strings and numbers.
IDENTIFIER   [A-Z$_][A-Z0-9$_]*
STRING       "[~"]*"?|'[~']*'?
INTEGER      [0-9]+
DECIMAL      [0-9]+\.[0-9]*|\.[0-9]+
EXPONENT     ([0-9]+\.[0-9]*|\.[0-9]+)E-?[0-9]+

# Single characters and operators.
COLON        :
SEMICOLON    ;
NOTEQUAL     #|<>
LESS         <
GREATER      >
LESSEQUAL    <=|=<
GREATEREQUAL >=|=>
EQUAL        =
ATSIGN       @
CARET        \^
STAR         \*
PERCENT      %
LPAREN       \(
RPAREN       \)
MINUS        -
PLUS         \+
LBRACKET     \[
RBRACKET     \]
COMMA        ,
POINT        \.
SLASH        /
BACKSLASH    \\
QUESTION     \?
LBRACE       {
RBRACE       }
BAR          \|
AMPERSAND    &
BANG         !
TILDE        \~
BACKQUOTE    `

# Any one character but a newline, then INCLUDE, at the start of a line only.
INCLUDE      $.INCLUDE

# Keywords.
KW_ABS       ABS
KW_AND       AND
KW_AS        AS
KW_ASC       ASC
KW_AT        AT
KW_ATN       ATN
KW_BEEP      BEEP
KW_NEXT      NEXT
KW_STEP      STEP
KW_PRINT     PRINT
KW_END       END
KW_PROGRAM   PROGRAM
