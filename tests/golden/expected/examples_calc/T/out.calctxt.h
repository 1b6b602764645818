
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

char *calcTextTab[] = {
	{	"[0-9]+(.[0-9]+)?"              },		/* NUMBER 	*/
	{	"[A-Z_][A-Z0-9_]*"              },		/* NAME 	*/
	{	"+"                             },		/* PLUS 	*/
	{	"-"                             },		/* MINUS 	*/
	{	"*"                             },		/* TIMES 	*/
	{	"/"                             },		/* DIVIDE 	*/
	{	"("                             },		/* LPAREN 	*/
	{	")"                             },		/* RPAREN 	*/
	{	"="                             },		/* ASSIGN 	*/
	{	"[]+"                           },		/* WHITE 	*/
	{	"N"                             }		/* NEWLINE 	*/
};

#if !defined(TK_calc_START_TOKEN)

	/* ASSIGN is 9, so its text "=" is at 9 - 1 = 8 in calcTextTab. NUMBER covers whole and decimal
	   numbers in one entry, so the token alone doesn't tell them apart. */
	#define TK_calc_START_TOKEN	1
	/* Gives 11 entries, the last at index 10. */
	#define TK_calc_MAX_TOKEN	11

#endif

