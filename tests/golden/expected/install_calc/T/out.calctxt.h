
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

char *calcTextTab[] = {
	{	"[0-9]+"                        },		/* NUMBER 	*/
	{	"[A-Z][A-Z0-9]*"                },		/* NAME 	*/
	{	"+"                             },		/* PLUS 	*/
	{	"[]+"                           },		/* WHITE 	*/
	{	"N"                             }		/* NEWLINE 	*/
};

#if !defined(TK_calc_START_TOKEN)

	/* Row 0 belongs to token 1, so WHITE, token 4, has its text in calcTextTab[3]. */
	#define TK_calc_START_TOKEN	1
	/* This equals the number of rows only because numbering starts at 1. */
	#define TK_calc_MAX_TOKEN	5

#endif

