// STUB: replaced by the driver module (command line and run sequence).
#include "settings.h"
#include "nfa.h"
#include "utility.h"
#include <cstring>

char* InputFileName;
char* OutputPrefix;
short TokenBase;
short TokenMax;
short CaseSensitive;
short CreateFlagTab;
short CreateTextTab;
short CreateLoadable;
short FlagStructWidth;
short MakeStatic;
short DebuggingMode;
short Verbose;
short SuppressBanner;
char* workfilename[6];
NfaFragment MasterNFAlist;

void ScanforgeMain(int, char**) { EndProgram(0); }
short CreateLEX() { return 0; }
void ScanforgeInit() {}
void LexWrapup() {}
const char* PrefixBaseName()
{
    const char* slash = std::strrchr(OutputPrefix, '/');
    return slash ? slash + 1 : OutputPrefix;
}
