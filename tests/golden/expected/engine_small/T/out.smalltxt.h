
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

char *smallTextTab[] = {
	{	"[]+"                           },		/* T_BLANK 	*/
	{	"N"                             },		/* T_NEWLINE 	*/
	{	"[A-Z]+"                        },		/* T_IDENT 	*/
	{	"[0-9]+"                        },		/* T_NUMBER 	*/
	{	"STEP"                          },		/* T_STEP 	*/
	{	"=="                            },		/* T_EQEQ 	*/
	{	"$#"                            },		/* T_HASH 	*/
	{	";$"                            },		/* T_SEMI 	*/
	{	"0"                             },		/* T_NUL 	*/
	{	"255"                           },		/* T_FF 	*/
	{	"."                             },		/* T_DOT 	*/
	{	"..."                           },		/* T_DOTS 	*/
	{	"$#INCLUDE"                     }		/* T_INCLUDE 	*/
};

#if !defined(TK_small_START_TOKEN)

	/* Index into smallTextTab is token - 1: T_DOTS is 12, so its text "..." is at 11. The patterns
	   stand in token order, and moving one without renumbering would pair tokens with the wrong
	   text. */
	#define TK_small_START_TOKEN	1
	/* The last valid index is 13 - 1 = 12, the entry of T_INCLUDE; the table has no closing null
	   entry, so a loop over it needs this bound. */
	#define TK_small_MAX_TOKEN	13

#endif

