
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define T_BLANK                                  1
#define T_NEWLINE                                2
#define T_IDENT                                  3
#define T_NUMBER                                 4
#define T_STEP                                   5
#define T_EQEQ                                   6
/* The pattern is "$#"; a leading $ becomes the left anchor flag of the node, not a character to
   read, as with LABEL in the anchors table. T_INCLUDE starts with the same "$#". */
#define T_HASH                                   7
/* Here the $ stands last, in ";$", which sets the right anchor flag instead. */
#define T_SEMI                                   8
#define T_NUL                                    9
#define T_FF                                     10
#define T_DOT                                    11
#define T_DOTS                                   12
#define T_INCLUDE                                13

#if !defined(TK_small_START_TOKEN)

	#define TK_small_START_TOKEN	1
	/* Equals the number of tokens only because the base is 1; the general count is max - start +
	   1. */
	#define TK_small_MAX_TOKEN	13

#endif

