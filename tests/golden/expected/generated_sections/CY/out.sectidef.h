
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define ONE                                      1
#define TWO                                      2

#if !defined(TK_secti_START_TOKEN)

	/* The macro name carries the section name, so both sections' ranges can be defined side by
	   side. */
	#define TK_secti_START_TOKEN	1
	#define TK_secti_MAX_TOKEN	2

#endif

