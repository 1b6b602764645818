
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define AN_WORD                                  100
/* The order of these lines is also the row order of the text and flag tables, so AN_LABEL, 102,
   belongs to row 102 - 100 = 2. */
#define AN_HELLO                                 101
#define AN_LABEL                                 102
#define AN_END                                   103
#define AN_NUMBER                                104
#define AN_NL                                    105
#define AN_SPACE                                 106
#define AN_OTHER                                 107

#if !defined(TK_ANCH_START_TOKEN)

	#define TK_ANCH_START_TOKEN	100
	/* The last token is included, which makes 107 - 100 + 1 = 8 tokens. */
	#define TK_ANCH_MAX_TOKEN	107

#endif

