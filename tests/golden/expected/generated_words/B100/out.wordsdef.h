
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define ID                                       100
/* The numbers rise by one from 100 in the order of the definitions, without gaps. */
#define NUM                                      101
#define IF                                       102
#define THEN                                     103
#define WS                                       104
#define ADD                                      105

#if !defined(TK_words_START_TOKEN)

	#define TK_words_START_TOKEN	100
	/* The maximum is inclusive, so the token count is 105 - 100 + 1 = 6. */
	#define TK_words_MAX_TOKEN	105

#endif

