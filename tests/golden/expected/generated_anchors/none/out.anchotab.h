
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/


#ifndef KORVAN_DONE

	#include "KORVAN.H"

#endif


/* type,start,end,size */

short ancho_tab[]	= {	1,
	/* 1 */			    3,     0,   122,     4,
		   97,     2,   123,     0, 

	/* 9 */			    3,     0,   122,    12,
		   46,     3,    47,     0,    58,     4,    59,     0, 
		   97,     2,   123,     0, 
0 };

/* Columns two and three are the left and right anchor flags, the last is the group's index in
   ancho_tab. State 2 uses the group at 9: code 46 leads to state 3 (LAST), 58 to state 4 (LABEL),
   and 97 to 122 stay in state 2. An index of 0 means no group, so states 3 and 4 end the text. */
LEXNODE anchoTable[] = {
{	0,0,0,0	},	/* zero dfa - invalid */
{	0                   ,	0,	0,	     1	},	/* 1 */
{	WORD                ,	0,	0,	     9	},	/* 2 */
{	LAST                ,	0,	1,	     0	},	/* 3 */
{	LABEL               ,	1,	0,	     0	},	/* 4 */
{	0,0,0,0	} };

/* 6 nodes, 84 bytes total table size */

LEXOBJECT anchoObject = {	anchoTable,ancho_tab,1,1,0	};

