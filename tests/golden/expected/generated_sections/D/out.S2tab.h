
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/


#ifndef KORVAN_DONE

	#include "KORVAN.H"

#endif


/* type,start,end,size */

short S2_tab[]	= {	1,
	/* 1 */			    2,    51,    66,     6,
		   51,     2,    65,     3,    66,     4, 

	/* 11 */			    1,    65,    66,     2,
		    3,     4, 
0 };

/* The last field of a node is the index in S2_tab where its transitions begin, or 0 for none. Node
   1 points to index 1, where character 51 ('3') leads to node 2; node 3 points to index 11, where
   65 stays on 3 and 66 leads to 4. */
LEXNODE S2Table[] = {
{	0,0,0,0	},	/* zero dfa - invalid */
{	0                   ,	0,	0,	     1	},	/* 1 */
{	THREE               ,	0,	0,	     0	},	/* 2 */
{	0                   ,	0,	0,	    11	},	/* 3 */
{	STARRED             ,	0,	0,	     0	},	/* 4 */
{	0,0,0,0	} };

/* 6 nodes, 68 bytes total table size */

LEXOBJECT S2Object = {	S2Table,S2_tab,1,3,0	};

