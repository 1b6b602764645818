
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

char *BASICTextTab[] = {
	{	"[]+"                           },		/* WHITESPACE 	*/
	{	"N"                             },		/* NEWLINE 	*/
	{	"[A-Z$_][A-Z0-9$_]*"            },		/* IDENTIFIER 	*/
	{	"[~]*?|'[~']*'?"                },		/* STRING 	*/
	{	"[0-9]+"                        },		/* INTEGER 	*/
	{	"[0-9]+.[0-9]*|.[0-9]+"         },		/* DECIMAL 	*/
	{	"([0-9]+.[0-9]*|.[0-9]+)E-?[0-9]+"  },		/* EXPONENT 	*/
	{	":"                             },		/* COLON 	*/
	{	";"                             },		/* SEMICOLON 	*/
	{	"#|<>"                          },		/* NOTEQUAL 	*/
	{	"<"                             },		/* LESS 	*/
	{	">"                             },		/* GREATER 	*/
	{	"<=|=<"                         },		/* LESSEQUAL 	*/
	{	">=|=>"                         },		/* GREATEREQUAL 	*/
	{	"="                             },		/* EQUAL 	*/
	{	"@"                             },		/* ATSIGN 	*/
	{	"^"                             },		/* CARET 	*/
	{	"*"                             },		/* STAR 	*/
	{	"%"                             },		/* PERCENT 	*/
	{	"("                             },		/* LPAREN 	*/
	{	")"                             },		/* RPAREN 	*/
	{	"-"                             },		/* MINUS 	*/
	{	"+"                             },		/* PLUS 	*/
	{	"["                             },		/* LBRACKET 	*/
	{	"]"                             },		/* RBRACKET 	*/
	{	","                             },		/* COMMA 	*/
	{	"."                             },		/* POINT 	*/
	{	"/"                             },		/* SLASH 	*/
	{	"\\"                            },		/* BACKSLASH 	*/
	{	"?"                             },		/* QUESTION 	*/
	{	"{"                             },		/* LBRACE 	*/
	{	"}"                             },		/* RBRACE 	*/
	{	"|"                             },		/* BAR 	*/
	{	"&"                             },		/* AMPERSAND 	*/
	{	"!"                             },		/* BANG 	*/
	{	"~"                             },		/* TILDE 	*/
	{	"`"                             },		/* BACKQUOTE 	*/
	{	"$.INCLUDE"                     },		/* INCLUDE 	*/
	{	"ABS"                           },		/* KW_ABS 	*/
	{	"AND"                           },		/* KW_AND 	*/
	{	"AS"                            },		/* KW_AS 	*/
	{	"ASC"                           },		/* KW_ASC 	*/
	{	"AT"                            },		/* KW_AT 	*/
	{	"ATN"                           },		/* KW_ATN 	*/
	{	"BEEP"                          },		/* KW_BEEP 	*/
	{	"NEXT"                          },		/* KW_NEXT 	*/
	{	"STEP"                          },		/* KW_STEP 	*/
	{	"PRINT"                         },		/* KW_PRINT 	*/
	{	"END"                           },		/* KW_END 	*/
	{	"PROGRAM"                       }		/* KW_PROGRAM 	*/
};

#if !defined(TK_BASIC_START_TOKEN)

	/* The text table holds no token numbers, so its order is the only link between a token and its
	   pattern: the index is token - TK_BASIC_START_TOKEN. KW_PRINT is 48, so its text is at 48 - 1
	   = 47; the bare token as index would give the text of KW_END, and KW_PROGRAM (50) would read
	   past the last entry, 49. An entry that is added or moved needs the same change in the
	   numbers of the token header. */
	#define TK_BASIC_START_TOKEN	1
	/* Inclusive, so the table has 50 - 1 + 1 = 50 entries. The token header defines the same pair
	   under the same guard, which lets both be included in either order: the first one seen sets
	   the pair. That is harmless only while both use the same token base, since the guard tests
	   the start macro alone and doesn't compare values. */
	#define TK_BASIC_MAX_TOKEN	50

#endif

