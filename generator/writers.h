// The output writers of one table section, called by LexCollapse in a fixed
// order, and the pieces they share.
#ifndef SCANFORGE_WRITERS_H
#define SCANFORGE_WRITERS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

struct DfaNode;

// An output or work file of a writer, closed however the writer ends.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using WriterFile = std::unique_ptr<FILE, FileCloser>;

// The boxed comment that opens every generated text file.
void WriteGeneratedHeader(FILE* out);
// The guarded TK_<prefix>_START_TOKEN / TK_<prefix>_MAX_TOKEN block.
void WriteTokenRange(FILE* out);
// The open-failure report: the message (a format with one %s) with the file
// name, "Errno=%d: " and the system's text, then DoError(3).
[[noreturn]] void OpenFailure(const char* message, const char* filename);
// The same report for a failed read, with a message that has no file name.
[[noreturn]] void ReadFailure(const char* message);
// The read-failure report for the flags work file running out at token t.
[[noreturn]] void FlagReadFailure(int t);
// Flushes a file the writer has filled; a write that failed on the way (a
// full disk) removes the file and gets the open-failure report with
// `message`, so a truncated file never passes for a finished one.
void CheckWritten(FILE* f, const char* message, const char* filename);

// True when some character of a state's 256-entry table has a transition.
bool HasTransitions(DfaNode* const table[256]);

// The pointer file (work file 5), where the table writers keep each spill
// record's group position between their two passes: created or truncated for
// reading and writing by its owner only; null when it cannot be created.
FILE* CreatePointerFile(const char* name);
// Appends one slot (4 bytes, little-endian).
void PutPointerSlot(FILE* f, int32_t value);
// Slot r (at byte 4 * r); 0 when it cannot be read.
int32_t GetPointerSlot(FILE* f, long r);

void WriteTokenDefines();      // <prefix>def.h and the name file
// Bytes per name-file record in this section: 80, or more when a token name
// needs it (record k holds a terminated name at byte k * NameRecordSize()).
size_t NameRecordSize();
void WriteStaticTable();       // <prefix>tab.h
void WriteLoadableTable();     // <prefix>.LLT
void WriteTextTable();         // <prefix>txt.h
void WriteFlagTable();         // <prefix>flg.h

#endif
