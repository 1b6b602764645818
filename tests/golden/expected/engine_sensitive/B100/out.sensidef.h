
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define S_LOWER                                  100
/* Base 100 moves each number by 99 against the header that starts at 1: S_UPPER is 101 here and 2
   there. */
#define S_UPPER                                  101
#define S_BLANK                                  102

#if !defined(TK_sensi_START_TOKEN)

	/* Subtract this, not 1, for a zero-based position: S_BLANK gives 102 - 100 = 2. */
	#define TK_sensi_START_TOKEN	100
	#define TK_sensi_MAX_TOKEN	102

#endif

