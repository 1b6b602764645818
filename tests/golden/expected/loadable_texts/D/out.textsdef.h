
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define PLUS                                     1
#define QUOTE                                    2
#define BOTH                                     3
#define EMPTY                                    4

#if !defined(TK_texts_START_TOKEN)

	/* With this base a token's row is its number minus 1: QUOTE is 2 and has row 1, EMPTY is 4 and
	   has row 3. */
	#define TK_texts_START_TOKEN	1
	#define TK_texts_MAX_TOKEN	4

#endif

