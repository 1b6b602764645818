// STUB: replaced by the loadable table writer.
#include "writers.h"
void WriteLoadableTable() {}
