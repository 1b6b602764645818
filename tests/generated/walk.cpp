// The same checks compiled as C++.
#include "walk.c"
