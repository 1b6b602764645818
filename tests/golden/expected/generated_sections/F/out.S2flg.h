
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

struct S2struct S2FlagTab[] = {
	{	3	},		/* THREE	 */ 
	{	(A*)*B	}		/* STARRED	 */ 
};

#if !defined(TK_S2_START_TOKEN)

	/* Subtract this start to get a token's row: STARRED is token 4, so its row is 4 - 3 = 1. */
	#define TK_S2_START_TOKEN	3
	#define TK_S2_MAX_TOKEN	4

#endif

