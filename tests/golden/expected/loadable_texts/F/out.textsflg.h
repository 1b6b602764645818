
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

struct textsstruct textsFlagTab[] = {
	{	1,2	},		/* PLUS	 */ 
	{	3,4	},		/* QUOTE	 */ 
	{	5,6	},		/* BOTH	 */ 
	{	7,8	}		/* EMPTY	 */ 
};

#if !defined(TK_texts_START_TOKEN)

	/* BOTH is token 3, so its flags are in textsFlagTab[3 - 1], the row holding 5 and 6. */
	#define TK_texts_START_TOKEN	1
	#define TK_texts_MAX_TOKEN	4

#endif

