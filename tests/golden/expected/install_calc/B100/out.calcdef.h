
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define NUMBER                                   100
/* The table header names these macros in its node rows, so this header must be included before it. */
#define NAME                                     101
#define PLUS                                     102
#define WHITE                                    103
#define NEWLINE                                  104

#if !defined(TK_calc_START_TOKEN)

	/* Token minus this start gives an offset from 0 to 4. */
	#define TK_calc_START_TOKEN	100
	#define TK_calc_MAX_TOKEN	104

#endif

