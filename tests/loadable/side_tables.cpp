// The same check compiled as C++.
#include "side_tables.c"
