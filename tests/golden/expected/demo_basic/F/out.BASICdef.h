
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define WHITESPACE                               1
#define NEWLINE                                  2
/* Keywords such as PRINT fit this pattern too, so one end state has to settle for one token:
   tests/generated/walk.c expects "print" to give KW_PRINT (48), but "PRINTER" to give IDENTIFIER
   (3). */
#define IDENTIFIER                               3
#define STRING                                   4
#define INTEGER                                  5
#define DECIMAL                                  6
/* Needs an E and digits after a decimal mantissa, with an optional minus between them; walk.c
   expects "1.5E-3" to end here and not in DECIMAL. */
#define EXPONENT                                 7
#define COLON                                    8
#define SEMICOLON                                9
#define NOTEQUAL                                 10
/* Also the first character of "<=" and "<>", so a reader has to look one character further before
   it settles on this token. */
#define LESS                                     11
#define GREATER                                  12
/* Both spellings, "<=" and "=<", give this one number, so the parser can't tell which was written;
   GREATEREQUAL does the same for ">=" and "=>". */
#define LESSEQUAL                                13
#define GREATEREQUAL                             14
#define EQUAL                                    15
#define ATSIGN                                   16
#define CARET                                    17
#define STAR                                     18
#define PERCENT                                  19
#define LPAREN                                   20
#define RPAREN                                   21
#define MINUS                                    22
#define PLUS                                     23
#define LBRACKET                                 24
#define RBRACKET                                 25
#define COMMA                                    26
#define POINT                                    27
#define SLASH                                    28
#define BACKSLASH                                29
#define QUESTION                                 30
#define LBRACE                                   31
#define RBRACE                                   32
#define BAR                                      33
#define AMPERSAND                                34
#define BANG                                     35
#define TILDE                                    36
#define BACKQUOTE                                37
#define INCLUDE                                  38
/* Keywords fill 39 to 50 without a gap. Some are prefixes of others (AS and ASC, AT and ATN), so
   reaching the end of the shorter word doesn't yet decide the token. */
#define KW_ABS                                   39
#define KW_AND                                   40
#define KW_AS                                    41
#define KW_ASC                                   42
#define KW_AT                                    43
#define KW_ATN                                   44
#define KW_BEEP                                  45
#define KW_NEXT                                  46
#define KW_STEP                                  47
#define KW_PRINT                                 48
#define KW_END                                   49
#define KW_PROGRAM                               50

#if !defined(TK_BASIC_START_TOKEN)

	/* Numbering starts at 1 because a token of 0 in a table node means that the state accepts
	   nothing. The guard covers only this pair; the token names above are defined on each
	   inclusion. */
	#define TK_BASIC_START_TOKEN	1
	/* Inclusive: the last token, KW_PROGRAM, has this number. */
	#define TK_BASIC_MAX_TOKEN	50

#endif

