
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

char ANCHFlagTab[][2] = {
	{	1,0	},		/* AN_WORD	 */ 
	{	2,1	},		/* AN_HELLO	 */ 
	{	3,0	},		/* AN_LABEL	 */ 
	{	4,0	},		/* AN_END	 */ 
	{	5,0	},		/* AN_NUMBER	 */ 
	{	6,0	},		/* AN_NL	 */ 
	{	7,0	},		/* AN_SPACE	 */ 
	{	8,255	}		/* AN_OTHER	 */ 
};

#if !defined(TK_ANCH_START_TOKEN)

	#define TK_ANCH_START_TOKEN	1
	#define TK_ANCH_MAX_TOKEN	8

#endif

