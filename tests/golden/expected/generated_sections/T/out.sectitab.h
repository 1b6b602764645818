
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/


#ifndef KORVAN_DONE

	#include "KORVAN.H"

#endif


/* type,start,end,size */

short secti_tab[]	= {	1,0 };

LEXNODE sectiTable[] = {
{	0,0,0,0	},	/* zero dfa - invalid */
{	0                   ,	0,	0,	     0	},	/* 1 */
{	0,0,0,0	} };

/* 3 nodes, 18 bytes total table size */

LEXOBJECT sectiObject = {	sectiTable,secti_tab,1,1,0	};

