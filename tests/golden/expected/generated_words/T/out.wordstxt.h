
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

char *wordsTextTab[] = {
	{	"[A-Z][A-Z0-9]*"                },		/* ID 	*/
	{	"[0-9]+"                        },		/* NUM 	*/
	{	"IF"                            },		/* IF 	*/
	{	"THEN"                          },		/* THEN 	*/
	{	"[]+"                           },		/* WS 	*/
	{	"+"                             }		/* ADD 	*/
};

#if !defined(TK_words_START_TOKEN)

	/* The array counts from 0 but tokens count from 1, so subtract this start before indexing:
	   THEN is token 4 and its pattern is wordsTextTab[3]. */
	#define TK_words_START_TOKEN	1
	/* Token 6 is the last valid one and maps to index 5. */
	#define TK_words_MAX_TOKEN	6

#endif

