
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define NUMBER                                   100
#define NAME                                     101
#define PLUS                                     102
/* The NUMBER pattern takes no sign, so "-5" is MINUS followed by NUMBER, and negation is left to
   the parser. */
#define MINUS                                    103
#define TIMES                                    104
#define DIVIDE                                   105
#define LPAREN                                   106
#define RPAREN                                   107
#define ASSIGN                                   108
#define WHITE                                    109
#define NEWLINE                                  110

#if !defined(TK_calc_START_TOKEN)

	/* NEWLINE, the last token, is 110, at position 110 - 100 = 10. */
	#define TK_calc_START_TOKEN	100
	#define TK_calc_MAX_TOKEN	110

#endif

