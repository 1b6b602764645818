
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define NUMBER                                   1
#define NAME                                     2
/* BASICdef.h defines PLUS, MINUS, LPAREN, RPAREN and NEWLINE with other values (PLUS is 23 there),
   so the two headers can't share a translation unit without conflicting macro definitions. */
#define PLUS                                     3
#define MINUS                                    4
#define TIMES                                    5
#define DIVIDE                                   6
#define LPAREN                                   7
#define RPAREN                                   8
#define ASSIGN                                   9
#define WHITE                                    10
#define NEWLINE                                  11

#if !defined(TK_calc_START_TOKEN)

	#define TK_calc_START_TOKEN	1
	/* Must follow the last token, NEWLINE, when a token is added. */
	#define TK_calc_MAX_TOKEN	11

#endif

