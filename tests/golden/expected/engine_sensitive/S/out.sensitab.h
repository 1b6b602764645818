
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/


#ifndef KORVAN_DONE

	#include "KORVAN.H"

#endif


/* type,start,end,size */

static short sensi_tab[]	= {	1,
	/* 1 */			    3,     0,   122,    20,
		    9,     2,    10,     0,    12,     2,    14,     0, 
		   32,     2,    33,     0,    65,     3,    91,     0, 
		   97,     4,   123,     0, 

	/* 25 */			    3,     0,   122,     4,
		   97,     4,   123,     0, 

	/* 33 */			    3,     0,    90,     4,
		   65,     3,    91,     0, 

	/* 41 */			    2,     9,    32,     8,
		    9,     2,    12,     2,    13,     2,    32,     2, 
0 };

/* The last column is the index in sensi_tab where the state's group begins; the first group takes
   4 header values and 20 data values, so the next starts at 1 + 24 = 25. For "ab", code 97 leads
   from state 1 to state 4, whose group at 25 keeps 97 to 122 in state 4, and that state accepts
   S_LOWER. In type 3 groups a pair holds from its code up to the next pair's code. */
static LEXNODE sensiTable[] = {
{	0,0,0,0	},	/* zero dfa - invalid */
{	0                   ,	0,	0,	     1	},	/* 1 */
{	S_BLANK             ,	0,	0,	    41	},	/* 2 */
{	S_UPPER             ,	0,	0,	    33	},	/* 3 */
{	S_LOWER             ,	0,	0,	    25	},	/* 4 */
{	0,0,0,0	} };

/* 6 nodes, 140 bytes total table size */

static LEXOBJECT sensiObject = {	sensiTable,sensi_tab,1,1,1	};

