
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/


#ifndef KORVAN_DONE

	#include "KORVAN.H"

#endif


/* type,start,end,size */

short sensi_tab[]	= {	1,0 };

LEXNODE sensiTable[] = {
{	0,0,0,0	},	/* zero dfa - invalid */
{	0                   ,	0,	0,	     0	},	/* 1 */
{	0,0,0,0	} };

/* 3 nodes, 18 bytes total table size */

LEXOBJECT sensiObject = {	sensiTable,sensi_tab,1,1,1	};

