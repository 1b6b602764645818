
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define WORD                                     100
/* Starts with the same letters as WORD; the colon after them makes the difference. */
#define LABEL                                    101
#define LAST                                     102

#if !defined(TK_ancho_START_TOKEN)

	#define TK_ancho_START_TOKEN	100
	/* Inclusive, so the range 100 to 102 holds three tokens. */
	#define TK_ancho_MAX_TOKEN	102

#endif

