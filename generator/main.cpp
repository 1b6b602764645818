// scanforge: the lexer generator's program entry. Everything else lives in
// the generator library (generator.h), which other programs run in-process.
#include "generator.h"

int main(int argc, char** argv)
{
    InstallSignalCleanup();
    ScanforgeMain(argc, argv);
}
