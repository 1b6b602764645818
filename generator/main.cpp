// scanforge: the lexer generator's program entry. Everything else lives in
// scanforge_core, so tests and fuzzers can run the same run in-process.
#include "settings.h"

int main(int argc, char** argv)
{
    ScanforgeMain(argc, argv);
}
