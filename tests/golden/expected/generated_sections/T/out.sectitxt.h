
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

char *sectiTextTab[] = {
	{	"1"                             },		/* ONE 	*/
	{	"2"                             }		/* TWO 	*/
};

#if !defined(TK_secti_START_TOKEN)

	/* This section takes 1 and 2 and S2 continues from 3, so token numbers stay distinct across
	   the sections. */
	#define TK_secti_START_TOKEN	1
	#define TK_secti_MAX_TOKEN	2

#endif

