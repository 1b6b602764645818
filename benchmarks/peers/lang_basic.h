/*
 * The demo's BASIC table for korvan_count: its object and the tokens the
 * driver skips (none: the BASIC peers return every token).
 */
#include "BASICdef.h"
#include "BASICtab.h"

#define LANG_OBJECT BASICObject
#define LANG_NAME "korvan_count"
static const short LangSkipped[] = {0}; /* ends with 0 */
