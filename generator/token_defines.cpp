// STUB: replaced by the token definitions writer.
#include "writers.h"
void WriteTokenDefines() {}
