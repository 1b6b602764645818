
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

char *S2TextTab[] = {
	{	"3"                             },		/* THREE 	*/
	{	"(A*)*B"                        }		/* STARRED 	*/
};

#if !defined(TK_S2_START_TOKEN)

	/* The flag header of this section defines the same two macros, so the guard lets both headers
	   be included in one source. */
	#define TK_S2_START_TOKEN	3
	#define TK_S2_MAX_TOKEN	4

#endif

