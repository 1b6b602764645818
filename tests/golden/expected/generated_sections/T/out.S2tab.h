
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/


#ifndef KORVAN_DONE

	#include "KORVAN.H"

#endif


/* type,start,end,size */

short S2_tab[]	= {	1,0 };

LEXNODE S2Table[] = {
{	0,0,0,0	},	/* zero dfa - invalid */
{	0                   ,	0,	0,	     0	},	/* 1 */
{	0,0,0,0	} };

/* 3 nodes, 18 bytes total table size */

LEXOBJECT S2Object = {	S2Table,S2_tab,1,3,0	};

