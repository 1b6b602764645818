
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define THREE                                    3
#define STARRED                                  4

#if !defined(TK_S2_START_TOKEN)

	/* Not 1: the first section holds 1 and 2, and position is token - 3 here, so STARRED is at 1. */
	#define TK_S2_START_TOKEN	3
	#define TK_S2_MAX_TOKEN	4

#endif

