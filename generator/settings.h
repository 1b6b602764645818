// The generator's settings: public globals written by the command line
// (driver.cpp) and the definition file's directives (reader.cpp), read by
// every stage. All start at zero or null.
#ifndef SCANFORGE_SETTINGS_H
#define SCANFORGE_SETTINGS_H

extern char* InputFileName;
extern char* OutputPrefix;
extern short TokenBase;
extern short TokenMax;
extern short CaseSensitive;
extern short CreateFlagTab;
extern short CreateTextTab;
extern short CreateLoadable;
extern short FlagStructWidth;
extern short MakeStatic;
extern short DebuggingMode;
extern short Verbose;
extern short SuppressBanner;
extern char* workfilename[6];

// Indices into workfilename.
enum { WF_NAME = 0, WF_FLAG = 1, WF_TEXT = 2, WF_TEMP = 3, WF_NAMEFILE = 4, WF_PTRFILE = 5 };

// The whole run, as the program's main does it; never returns (ends through
// EndProgram, which in-process runners turn into a ProgramExit exception).
// Every module's state is reset first, so runs in one process do not meet.
[[noreturn]] void ScanforgeMain(int argc, char** argv);
// Releases what every module holds and returns them all to the program-start
// state. In-process runners call it after a run, before MemReleaseAll()
// sweeps the blocks an error path left behind.
void ScanforgeReset();

// The run sequence: initialise, build the definition file, wrap up.
short CreateLEX();
void ScanforgeInit();
void LexWrapup();

// The part of OutputPrefix that names C identifiers: the prefix without its
// directory part.
const char* PrefixBaseName();

#endif
