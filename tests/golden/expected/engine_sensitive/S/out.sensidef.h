
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define S_LOWER                                  1
/* The tables name their tokens through these macros, so code that includes a table needs this
   header before it. */
#define S_UPPER                                  2
#define S_BLANK                                  3

#if !defined(TK_sensi_START_TOKEN)

	/* Stays above 0, the token of a state that accepts nothing. */
	#define TK_sensi_START_TOKEN	1
	#define TK_sensi_MAX_TOKEN	3

#endif

