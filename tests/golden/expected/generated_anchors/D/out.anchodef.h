
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define WORD                                     1
/* Carries a left anchor in the node table, LAST a right one; the number itself doesn't show this. */
#define LABEL                                    2
#define LAST                                     3

#if !defined(TK_ancho_START_TOKEN)

	/* Token minus this value gives the position in the list: LAST is 3 - 1 = 2. */
	#define TK_ancho_START_TOKEN	1
	#define TK_ancho_MAX_TOKEN	3

#endif

