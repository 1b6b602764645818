
/*****************************************
 ** KORVAN version 2.0                  **
 *****************************************
 *****************************************/


#ifndef KORVAN_DONE

	#include "KORVAN.H"

#endif


/* type,start,end,size */

short secti_tab[]	= {	1,
	/* 1 */			    1,    49,    50,     2,
		    2,     3, 
0 };

/* State 1 uses the type 1 group, which holds one next state per code from 49 to 50: code 49 takes
   slot 0 and goes to state 2 (ONE), code 50 takes slot 50 - 49 = 1 and goes to state 3 (TWO). Both
   end states have index 0, so no further character fits. */
LEXNODE sectiTable[] = {
{	0,0,0,0	},	/* zero dfa - invalid */
{	0                   ,	0,	0,	     1	},	/* 1 */
{	ONE                 ,	0,	0,	     0	},	/* 2 */
{	TWO                 ,	0,	0,	     0	},	/* 3 */
{	0,0,0,0	} };

/* 5 nodes, 42 bytes total table size */

LEXOBJECT sectiObject = {	sectiTable,secti_tab,1,1,1	};

