
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define ID                                       1
#define NUM                                      2
#define IF                                       3
#define THEN                                     4
#define WS                                       5
#define ADD                                      6

#if !defined(TK_words_START_TOKEN)

	/* Table nodes that accept nothing carry 0 in their token field, so with numbering from 1 no
	   token can be mistaken for such a node. */
	#define TK_words_START_TOKEN	1
	#define TK_words_MAX_TOKEN	6

#endif

