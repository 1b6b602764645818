// The run's work files: the private directory that holds them, their six
// names, the token files 0-2 that carry each token's name, flags and text
// from the reader to the writers, and the one reader of their lines.
#ifndef SCANFORGE_WORKFILES_H
#define SCANFORGE_WORKFILES_H

#include <cstddef>
#include <cstdio>
#include <string>

// The names of the six work files; null until MakeWorkDirectory.
extern char* workfilename[6];

// Indices into workfilename.
enum { WF_NAME = 0, WF_FLAG = 1, WF_TEXT = 2, WF_TEMP = 3, WF_NAMEFILE = 4, WF_PTRFILE = 5 };

// Lines of the text work files are read in buffers of this many bytes: a
// field, its line end and a terminator.
constexpr size_t kWorkLineWidth = 80;
// The longest name, flags value or text a work file carries on one line.
constexpr size_t kMaxFieldLength = kWorkLineWidth - 2;
// Bytes per record of the name file (work file 4): record k, at byte
// k * kNameRecordSize, holds the terminated name of the section's k-th token;
// record 0 is empty.
constexpr size_t kNameRecordSize = kWorkLineWidth;

// Makes the run's private directory (owner-only permissions) inside TMP, or
// the current directory when TMP is unset or empty, and names the six work
// files in it. A directory that cannot be made is reported as
// "can't open workfile 0" with code 5.
void MakeWorkDirectory();
// Removes the work files and the directory, if any; never fails.
void RemoveWorkDirectory();
// Removes the six work files (the directory stays); missing files are no error.
void RemoveWorkFiles();

// Creates (truncates) token files 0, 1 and 2 for a new section; a file that
// cannot be opened is "can't open workfile N" with code 5.
void OpenTokenFiles();
// Appends one token's line to each token file: files 1 and 2 get an empty
// line when the field is absent, so that line k always belongs to the
// section's k-th token.
void WriteTokenFields(const char* name, const char* flags, const char* text);
// Closes the token files. One that could not take all its lines (a full
// TMP) is "can't write workfile N" with the system's reason and code 3.
void CloseTokenFiles();

// Reads the next line of a text work file without its line end, at most
// kWorkLineWidth - 1 bytes; false at the end of the file or on a read error.
bool ReadWorkLine(std::FILE* f, std::string& line);

// Closes what the module holds open and forgets the directory (in-process runs).
void ResetWorkFiles();

#endif
