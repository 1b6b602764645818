# A C token set for the engine comparison: the 32 keywords, identifiers,
# decimal, hexadecimal and floating numbers, strings, character constants,
# both comment forms, white space and the operators and punctuators. The
# flex (c.l) and re2c (c.re) lexers define the very same tokens.
#
# Where two tokens match the same text the later line wins, so OTHER (any
# character no other token starts with) comes first and the keywords come
# after the identifier. C is case-sensitive, so the table is too.
%OUTPUTPREFIX CLEX
%TOKENSTART 1
%OPTION C Y

OTHER          .
WHITESPACE     [\s\t\n\11\12\13]+
LINECOMMENT    //.*
BLOCKCOMMENT   /\*(~*|\*+([~*/]|\n))*\*+/

IDENTIFIER     [A-Za-z_][A-Za-z0-9_]*
INTEGER        [0-9]+[uUlL]*
HEXNUMBER      0[xX][0-9a-fA-F]+[uUlL]*
FLOATNUMBER    ([0-9]+\.[0-9]*|\.[0-9]+)([eE][+\-]?[0-9]+)?[fFlL]?|[0-9]+[eE][+\-]?[0-9]+[fFlL]?
STRING         (L|u|U|u8)?"([~"\\]|\\.)*"
CHARCONST      (L|u|U)?'([~'\\]|\\.)*'

LBRACKET       \[
RBRACKET       \]
LPAREN         \(
RPAREN         \)
LBRACE         {
RBRACE         }
DOT            \.
ARROW          ->
INCREMENT      \+\+
DECREMENT      --
AMPERSAND      &
STAR           \*
PLUS           \+
MINUS          -
TILDE          \~
BANG           !
SLASH          /
PERCENT        %
SHIFTLEFT      <<
SHIFTRIGHT     >>
LESS           <
GREATER        >
LESSEQUAL      <=
GREATEREQUAL   >=
EQUALEQUAL     ==
NOTEQUAL       !=
CARET          \^
BAR            \|
ANDAND         &&
OROR           \|\|
QUESTION       \?
COLON          :
SEMICOLON      ;
ELLIPSIS       \.\.\.
ASSIGN         =
STARASSIGN     \*=
SLASHASSIGN    /=
PERCENTASSIGN  %=
PLUSASSIGN     \+=
MINUSASSIGN    -=
SHLASSIGN      <<=
SHRASSIGN      >>=
ANDASSIGN      &=
XORASSIGN      \^=
ORASSIGN       \|=
COMMA          ,
HASH           #
HASHHASH       ##

KW_AUTO        auto
KW_BREAK       break
KW_CASE        case
KW_CHAR        char
KW_CONST       const
KW_CONTINUE    continue
KW_DEFAULT     default
KW_DO          do
KW_DOUBLE      double
KW_ELSE        else
KW_ENUM        enum
KW_EXTERN      extern
KW_FLOAT       float
KW_FOR         for
KW_GOTO        goto
KW_IF          if
KW_INT         int
KW_LONG        long
KW_REGISTER    register
KW_RETURN      return
KW_SHORT       short
KW_SIGNED      signed
KW_SIZEOF      sizeof
KW_STATIC      static
KW_STRUCT      struct
KW_SWITCH      switch
KW_TYPEDEF     typedef
KW_UNION       union
KW_UNSIGNED    unsigned
KW_VOID        void
KW_VOLATILE    volatile
KW_WHILE       while
