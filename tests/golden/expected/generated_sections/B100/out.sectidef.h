
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define ONE                                      100
/* Also the section's maximum; the next section starts at 102. */
#define TWO                                      101

#if !defined(TK_secti_START_TOKEN)

	#define TK_secti_START_TOKEN	100
	#define TK_secti_MAX_TOKEN	101

#endif

