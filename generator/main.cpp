// scanforge: the lexer generator's program entry.
#include "settings.h"

int main(int argc, char** argv)
{
    ScanforgeMain(argc, argv);
}
