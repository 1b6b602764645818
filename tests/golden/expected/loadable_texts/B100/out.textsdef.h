
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define PLUS                                     100
#define QUOTE                                    101
#define BOTH                                     102
#define EMPTY                                    103

#if !defined(TK_texts_START_TOKEN)

	/* These limits move with the base, so loops written from START to MAX cover the four tokens
	   whatever the base is. */
	#define TK_texts_START_TOKEN	100
	#define TK_texts_MAX_TOKEN	103

#endif

