
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

char *ANCHTextTab[] = {
	{	"word"                          },		/* AN_WORD 	*/
	{	"greeting \"hi\""               },		/* AN_HELLO 	*/
	{	"label"                         },		/* AN_LABEL 	*/
	{	"end\\of"                       },		/* AN_END 	*/
	{	"number"                        },		/* AN_NUMBER 	*/
	{	"newline"                       },		/* AN_NL 	*/
	{	"blank"                         },		/* AN_SPACE 	*/
	{	"other"                         }		/* AN_OTHER 	*/
};

#if !defined(TK_ANCH_START_TOKEN)

	/* AN_END is token 4, so its text is at index 4 - 1 = 3. The doubled backslash there is C
	   escaping, and the string holds a single one. */
	#define TK_ANCH_START_TOKEN	1
	/* Token 8 maps to index 7, the last row. */
	#define TK_ANCH_MAX_TOKEN	8

#endif

