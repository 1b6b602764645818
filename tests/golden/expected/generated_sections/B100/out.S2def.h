
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

#define THREE                                    102
#define STARRED                                  103

#if !defined(TK_S2_START_TOKEN)

	/* Continues after the other section's last token, 101, so numbers from both sections never
	   collide. */
	#define TK_S2_START_TOKEN	102
	#define TK_S2_MAX_TOKEN	103

#endif

