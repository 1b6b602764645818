// The same scan compiled as C++.
#include "scan_words.c"
