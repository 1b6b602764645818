
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define NUMBER                                   1
/* The values depend on the chosen base: NAME is 2 here but 101 with a base of 100, so code should
   compare with the names, not the figures. */
#define NAME                                     2
#define PLUS                                     3
#define WHITE                                    4
#define NEWLINE                                  5

#if !defined(TK_calc_START_TOKEN)

	#define TK_calc_START_TOKEN	1
	#define TK_calc_MAX_TOKEN	5

#endif

