
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/

struct anchostruct anchoFlagTab[] = {
	{	[a-z]+	},		/* WORD	 */ 
	{	$[a-z]+:	},		/* LABEL	 */ 
	{	[a-z]+.$	}		/* LAST	 */ 
};

#if !defined(TK_ancho_START_TOKEN)

	/* The same guard as in the token header, so whichever is included first sets the pair. */
	#define TK_ancho_START_TOKEN	1
	#define TK_ancho_MAX_TOKEN	3

#endif

