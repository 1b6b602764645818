// STUB: replaced by the text and flags table writers.
#include "writers.h"
void WriteTextTable() {}
void WriteFlagTable() {}
