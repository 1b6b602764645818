
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/


#ifndef KORVAN_DONE

	#include "KORVAN.H"

#endif


/* type,start,end,size */

static short calc_tab[]	= {	1,
	/* 1 */			    3,     0,    90,    26,
		    9,     2,    10,     3,    11,     0,    12,     2, 
		   14,     0,    32,     2,    33,     0,    43,     4, 
		   44,     0,    48,     5,    58,     0,    65,     6, 
		   91,     0, 

	/* 31 */			    3,     0,    90,     8,
		   48,     6,    58,     0,    65,     6,    91,     0, 

	/* 43 */			    3,     0,    57,     4,
		   48,     5,    58,     0, 

	/* 51 */			    2,     9,    32,     8,
		    9,     2,    12,     2,    13,     2,    32,     2, 
0 };

/* The last field is the index of a node's group in calc_tab, 0 when nothing follows. In a type 3
   group each pair gives a first character and the node that holds up to the next pair. From node
   1, '7' (55) lies between 48 and 58 and reaches node 5, whose group at index 43 keeps further
   digits on node 5. */
static LEXNODE calcTable[] = {
{	0,0,0,0	},	/* zero dfa - invalid */
{	0                   ,	0,	0,	     1	},	/* 1 */
{	WHITE               ,	0,	0,	    51	},	/* 2 */
{	NEWLINE             ,	0,	0,	     0	},	/* 3 */
{	PLUS                ,	0,	0,	     0	},	/* 4 */
{	NUMBER              ,	0,	0,	    43	},	/* 5 */
{	NAME                ,	0,	0,	    31	},	/* 6 */
{	0,0,0,0	} };

/* 8 nodes, 172 bytes total table size */

static LEXOBJECT calcObject = {	calcTable,calc_tab,1,1,0	};

