
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

char *sensiTextTab[] = {
	{	"[a-z]+"                        },		/* S_LOWER 	*/
	{	"[A-Z]+"                        },		/* S_UPPER 	*/
	{	"[]+"                           }		/* S_BLANK 	*/
};

#if !defined(TK_sensi_START_TOKEN)

	/* Offset into sensiTextTab: S_UPPER is 2, so its text "[A-Z]+" is at 2 - 1 = 1. With a base of
	   100 the offset would be 100 instead. */
	#define TK_sensi_START_TOKEN	1
	#define TK_sensi_MAX_TOKEN	3

#endif

