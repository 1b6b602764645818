
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define AN_WORD                                  1
#define AN_HELLO                                 2
#define AN_LABEL                                 3
#define AN_END                                   4
#define AN_NUMBER                                5
#define AN_NL                                    6
#define AN_SPACE                                 7
#define AN_OTHER                                 8

#if !defined(TK_ANCH_START_TOKEN)

	/* A check that a value is one of these tokens must include both ends: 1 and 8 are valid, while
	   0 and 9 fall outside. The guard keeps an earlier definition of the pair if there is one. */
	#define TK_ANCH_START_TOKEN	1
	#define TK_ANCH_MAX_TOKEN	8

#endif

