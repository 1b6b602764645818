// The generator's settings: public globals written by the command line
// (driver.cpp) and the definition file's directives (reader.cpp), read live
// while the definition is read. The stages that run at a section's end read
// them only through the section's frozen options (options.h). All start at
// zero or null.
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
// The expression language of the token lines that follow (%OPTION X, U, I):
// the extended dialect, UTF-8 mode (which implies it) and case-insensitive
// patterns. Each section starts with all three off.
extern short ExtendedDialect;
extern short Utf8Mode;
extern short FoldCase;
// Whether a token line of the running section was read in UTF-8 mode: the
// section's table then matches UTF-8 text (the companion command shows it so).
extern short Utf8Section;

// Returns every setting to zero or null (in-process runs).
void ResetSettings();

#endif
