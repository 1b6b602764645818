// Line information for diagnostics (LexLineInfo, one engine-owned record per
// thread) and the buffer-position dump of a stream into the record log.
#include <cctype>
#include <cstring>

#include "internal.h"

namespace korvan::engine {

namespace {

// The record LexLineInfo fills: one per thread, so threads that ask at the
// same time each get their own; its blocks go when the thread ends.
struct LineRecord {
    LEXLINEINFO info{};
    size_t lineTextSize = 0;  // capacity of info.LineText
    ~LineRecord()
    {
        FreeMem(info.FileName);
        FreeMem(info.LineText);
    }
};
thread_local LineRecord line;

// Makes the record's name copy hold `name`; false when memory runs out.
bool CopyName(const char* name)
{
    LEXLINEINFO& info = line.info;
    if (info.FileName != nullptr && std::strcmp(info.FileName, name) == 0)
        return true;
    char* copy = StrReassign(info.FileName, name);
    if (copy == nullptr || std::strcmp(copy, name) != 0)
        return false;
    info.FileName = copy;
    return true;
}

// Buffers the rest of the current line (up to a newline or the end marker).
bool CompleteLine(LEXSTREAM* st)
{
    for (size_t i = st->LinePointer;; ++i) {
        if (i == st->EndPointer) {
            if (!LexRefill(st))
                return false;
            if (i == st->EndPointer)
                return true;
        }
        if (st->Chars[i] == '\n' || st->Chars[i] == -1)
            return true;
    }
}

// Copies the current line of a source, without its newline, into the
// record's line text.
bool CopyLineText(const LEXFILE* source)
{
    LEXLINEINFO& info = line.info;
    size_t& lineTextSize = line.lineTextSize;
    size_t from = source ? source->LinePointer : 0, to = from;
    while (source != nullptr && to < source->EndPointer && source->Buffer[to] != '\n' && source->Buffer[to] != 0)
        ++to;
    size_t length = to - from;
    if (lineTextSize < length + 1) {
        auto* grown = static_cast<char*>(reallocate(info.LineText, length + 1));
        if (grown == nullptr)
            return false;
        info.LineText = grown;
        lineTextSize = length + 1;
    }
    if (length != 0)
        std::memcpy(info.LineText, source->Buffer + from, length);
    info.LineText[length] = '\0';
    return true;
}

}  // namespace

extern "C" LEXLINEINFO* LexLineInfo(short stream)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr || st->Kind == kBusyFunctionStream) {
        lexerror = 7;
        return nullptr;
    }
    LEXLINEINFO& info = line.info;
    info.Kind = static_cast<short>(st->Kind);
    info.Depth = 0;
    if (st->Kind == kFileStream && st->CurrentFile != 0) {
        const char* name = LexFileAt(st->CurrentFile)->Name;
        if (name == nullptr) {  // a reader's source has no name
            FreeMem(info.FileName);
            info.FileName = nullptr;
        } else if (!CopyName(name)) {
            lexerror = 1;
            return nullptr;
        }
        short depth = 0;
        for (size_t i = st->CurrentFile; i != 0; i = LexFileAt(i)->Parent)
            ++depth;
        info.Depth = depth;
    } else {
        FreeMem(info.FileName);
        info.FileName = nullptr;
    }
    info.Line = st->LineNumber + 1;
    // With no scanned token (after AdvanceChar, or where no token matches)
    // the position is where the next scan starts: an unmatched character
    // reports its own column.
    size_t at = st->This->Valid || st->Kind == kByCallStream ? st->This->TokenStart : st->StartPointer;
    info.Column = static_cast<long>(at) - static_cast<long>(st->LinePointer);
    if (!CompleteLine(st))
        return nullptr;
    const LEXFILE* source = st->CurrentFile != 0 ? LexFileAt(st->CurrentFile) : nullptr;
    if (!CopyLineText(source)) {
        lexerror = 1;
        return nullptr;
    }
    const LEXOBJSLOT* slot = LexObjectSlot(static_cast<short>(st->ObjectIndex + 1));
    info.FlagTab = slot != nullptr ? slot->FlagTab : nullptr;
    info.TextTab = slot != nullptr ? slot->TextTab : nullptr;
    return &info;
}

extern "C" void ReportPointerPositions(short stream)
{
    const LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr) {
        lexerror = 7;
        return;
    }
    // A log that cannot be opened skips the report (lexerror 3) instead of
    // ending the program.
    if (!RecordAvailable()) {
        lexerror = 3;
        return;
    }
    record("lptr->StartPointer=%zu\n", st->StartPointer);
    record("lptr->EndPointer=%zu\n", st->EndPointer);
    record("lptr->LinePointer=%zu\n", st->LinePointer);
    if (st->CurrentFile == 0)
        return;
    const LEXFILE* f = LexFileAt(st->CurrentFile);
    record("fptr->StartPointer=%zu\n", f->StartPointer);
    record("fptr->EndPointer=%zu\n", f->EndPointer);
    record("fptr->CurPointer=%zu\n", f->CurPointer);
    record("fptr->LinePointer=%zu\n", f->LinePointer);
    record("fptr->Buffer=");
    for (size_t i = f->StartPointer, n = 0; i < f->EndPointer && n < 60 && f->Buffer[i] != 0; ++i, ++n) {
        unsigned char b = f->Buffer[i];
        if (std::isprint(b))
            record("%c ", b);
        else
            record("<%d> ", b);
    }
    record("\n");
}

}  // namespace korvan::engine
