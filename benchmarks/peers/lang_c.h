/*
 * The C table of c.lex for korvan_c: its object and the tokens the driver
 * skips unless -a asks for them (white space and both comment forms), as
 * the flex and re2c lexers consume them without returning.
 */
#include "CLEXdef.h"
#include "CLEXtab.h"

#define LANG_OBJECT CLEXObject
#define LANG_NAME "korvan_c"
static const short LangSkipped[] = {WHITESPACE, LINECOMMENT, BLOCKCOMMENT, 0}; /* ends with 0 */
