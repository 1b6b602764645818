# A case-sensitive table with anchors at both ends, texts and flags, for
# comparing the loaded form of a table with the linked one.
%OUTPUTPREFIX ANCH
%OPTION C Y
%OPTION T Y
%OPTION F Y
%FWIDTH 2
AN_WORD   1,0 word              [a-zA-Z_]+
AN_HELLO  2,1 'greeting "hi"'   Hello
AN_LABEL  3,0 label             $[A-Z]+:
AN_END    4,0 "end\of"          end$
AN_NUMBER 5,0 number            [0-9]+
AN_NL     6,0 newline           \n
AN_SPACE  7,0 blank             []+
AN_OTHER  8,255 other           .
