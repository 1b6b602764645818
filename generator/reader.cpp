// STUB: replaced by the definition-file reader.
#include "reader.h"
void LexBuild() {}
void LastSegment() {}
void ResetReader() {}
