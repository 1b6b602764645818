
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define T_BLANK                                  100
#define T_NEWLINE                                101
#define T_IDENT                                  102
#define T_NUMBER                                 103
/* "STEP" also fits the T_IDENT pattern "[A-Z]+", so both tokens compete for the same text. */
#define T_STEP                                   104
#define T_EQEQ                                   105
#define T_HASH                                   106
#define T_SEMI                                   107
#define T_NUL                                    108
#define T_FF                                     109
#define T_DOT                                    110
/* Begins with the text of T_DOT, while two dots alone fit neither pattern; a reader that sees a
   second dot can't settle until the third. */
#define T_DOTS                                   111
#define T_INCLUDE                                112

#if !defined(TK_small_START_TOKEN)

	/* T_INCLUDE is 112, so its zero-based position is 112 - 100 = 12. */
	#define TK_small_START_TOKEN	100
	#define TK_small_MAX_TOKEN	112

#endif

