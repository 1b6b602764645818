// The output writers of one section and the pieces they share. Each writer
// takes the section's options and the file its output goes to (from the
// output plan); the table writers take the compiled table as well. Every
// failure is reported through Fatal with code 2 (a table the format cannot
// hold, a bad flag value) or 3 (a file that cannot be opened, read or written).
#ifndef SCANFORGE_WRITERS_H
#define SCANFORGE_WRITERS_H

#include <cstdio>
#include <memory>
#include <string>

#include "compiled_table.h"
#include "options.h"

// <prefix>def.h, and on the way the name file (work file 4).
void WriteTokenDefines(const SectionOptions& options, const std::string& file);
// <prefix>tab.h: the compiled table as C source, its node rows named from
// the name file.
void WriteStaticTable(const SectionOptions& options, const std::string& file, const CompiledTable& table);
// <prefix>.LLT: the compiled table with the token texts and flags.
void WriteLoadableTable(const SectionOptions& options, const std::string& file, const CompiledTable& table);
// <prefix>txt.h and <prefix>flg.h: the token texts and flags as C arrays.
void WriteTextTable(const SectionOptions& options, const std::string& file);
void WriteFlagTable(const SectionOptions& options, const std::string& file);

// ---- shared by the writers --------------------------------------------------

// A work file a writer reads or fills, closed however the writer ends.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using WriterFile = std::unique_ptr<std::FILE, FileCloser>;

// A writer's output file, written under a temporary name beside its final
// name and renamed into place by Finish, so the final name only ever holds a
// complete file. Unless Finish succeeded, destroying it removes the
// temporary file. A completed output stays removable (see
// KeepSectionOutputs) until its section ends well.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the temporary file for `name` for writing with the fopen mode;
    // false when it cannot, errno telling why (EISDIR for a directory).
    bool Open(const std::string& name, const char* mode);
    // The same, reporting a failure as "Can't open outfile <name>" with code 3.
    void OpenOrFail(const std::string& name, const char* mode);
    std::FILE* get() const { return file_.get(); }
    const std::string& name() const { return name_; }
    // Completes the file and renames it into place. A write that failed on
    // the way (a full disk) or a failed rename is "Can't write outfile
    // <name>" with the system's reason and code 3, and leaves no file.
    void Finish();

private:
    WriterFile file_;
    std::string name_;
    std::string temporary_;
    int slot_ = -1;  // the temporary name's debris slot
};

// The outputs completed since the last call stay where they are: their
// section has ended well.
void KeepSectionOutputs();
// Removes the outputs completed since the last KeepSectionOutputs: their
// section failed. A signal or an abnormal end removes them as well.
void DiscardSectionOutputs();

// Flushes a file the writer has filled; a write that failed on the way
// removes the file and is reported with `message` (a format with one %s for
// the name), the system's reason and code 3, so a truncated file never
// passes for a finished one.
void CheckWritten(std::FILE* f, const char* message, const char* name);

// The boxed comment that opens every generated text file.
void WriteGeneratedHeader(std::FILE* out);
// The guarded TK_<prefix>_START_TOKEN / TK_<prefix>_MAX_TOKEN block.
void WriteTokenRange(std::FILE* out, const SectionOptions& options);

#endif
