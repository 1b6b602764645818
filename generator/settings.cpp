// The generator's settings globals (settings.h): their definitions, all zero
// or null at program start, and their reset for in-process runs.
#include "settings.h"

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
short ExtendedDialect;
short Utf8Mode;
short FoldCase;
short Utf8Section;

// Forgets the strings without freeing them: an in-process runner may already
// have swept every block with MemReleaseAll, and otherwise the next sweep or
// the program's end takes them.
void ResetSettings()
{
    InputFileName = nullptr;
    OutputPrefix = nullptr;
    TokenBase = TokenMax = 0;
    CaseSensitive = CreateFlagTab = CreateTextTab = CreateLoadable = 0;
    FlagStructWidth = MakeStatic = DebuggingMode = Verbose = SuppressBanner = 0;
    ExtendedDialect = Utf8Mode = FoldCase = Utf8Section = 0;
}
