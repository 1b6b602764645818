// STUB: replaced by the static table writer.
#include "writers.h"
void WriteStaticTable() {}
