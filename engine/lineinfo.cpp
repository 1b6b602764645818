// Line information for diagnostics (LexLineInfo, one engine-owned record per
// thread) and the buffer-position dump of a stream into the record log.
#include <algorithm>
#include <cctype>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

#include "internal.h"

namespace korvan::engine {

namespace {

// The record LexLineInfo fills: one per thread, so threads that ask at the
// same time each get their own; its blocks go when the thread ends. The
// line text it holds is the line numbered `serial` of the stream `uid`, so
// that asking again on the same line copies nothing.
struct LineRecord {
    LEXLINEINFO info{};
    size_t lineTextSize = 0;  // capacity of info.LineText
    size_t uid = 0, serial = 0;
    bool freedAtThreadEnd = false;
};
thread_local LineRecord line;

// The record's blocks go at the end of its thread through a thread-specific
// key (a thread_local destructor would need the C++ run-time library); the
// key is made once, by the first thread that asks.
pthread_once_t lineKeyOnce = PTHREAD_ONCE_INIT;
pthread_key_t lineKey;
bool lineKeyMade = false;

void FreeLineRecord(void* record)
{
    auto* r = static_cast<LineRecord*>(record);
    FreeMem(r->info.FileName);
    FreeMem(r->info.LineText);
    *r = LineRecord{};
}

void FreeLineAtThreadEnd()
{
    if (line.freedAtThreadEnd)
        return;
    pthread_once(&lineKeyOnce, [] { lineKeyMade = pthread_key_create(&lineKey, FreeLineRecord) == 0; });
    line.freedAtThreadEnd = lineKeyMade && pthread_setspecific(lineKey, &line) == 0;
}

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

// Buffers the rest of the current line (up to a newline or the end
// marker). The search goes on from where an earlier call on the same line
// left it, so each character is looked at once per line however often the
// line is asked for.
bool CompleteLine(LEXSTREAM* st)
{
    if (st->Kind == kByCallStream) {
        // Push mode holds codes, not bytes, and its line starts at 0.
        for (size_t i = 0;; ++i) {
            if (i == st->EndPointer)
                return LexRefill(st);
            if (st->Chars[i] == '\n' || st->Chars[i] == -1)
                return true;
        }
    }
    if (st->LineWalkSerial != st->LineSerial || st->LineWalk < st->LineStart) {
        st->LineWalkSerial = st->LineSerial;
        st->LineWalk = st->LineStart;
        st->LineDone = false;
    }
    if (st->LineDone)
        return true;
    size_t i = std::min(st->LineWalk > st->Base ? st->LineWalk - st->Base : 0, st->EndPointer);
    for (;;) {
        if (i == st->EndPointer) {
            st->LineWalk = st->Base + i;
            if (!LexRefill(st))
                return false;
            if (i == st->EndPointer)
                break;  // nothing came: the line ends with the input
        }
        size_t mark = LexNextMark(st, i);
        size_t limit = std::min(mark, st->EndPointer);
        const void* nl = std::memchr(st->Bytes + i, '\n', limit - i);
        if (nl != nullptr) {
            i = static_cast<size_t>(static_cast<const unsigned char*>(nl) - st->Bytes);
            break;
        }
        if (mark < st->EndPointer) {
            i = mark;
            break;
        }
        i = st->EndPointer;
    }
    st->LineWalk = st->Base + i;
    st->LineDone = true;
    return true;
}

// Gives the record's line text room for `size` bytes; false when memory
// runs out.
bool ReserveLineText(size_t size)
{
    if (line.lineTextSize >= size)
        return true;
    auto* grown = static_cast<char*>(reallocate(line.info.LineText, size));
    if (grown == nullptr)
        return false;
    line.info.LineText = grown;
    line.lineTextSize = size;
    return true;
}

// Copies the current line of a source, without its newline, into the
// record's line text, unless the record holds that line already. A file's
// line whose start the source no longer holds is read again from the file
// for its first part; a reader's cannot be, so it shows from what is held.
bool CopyLineText(const LEXSTREAM* st, const LEXFILE* source)
{
    if (line.uid == st->Uid && line.serial == st->LineSerial && line.info.LineText != nullptr)
        return true;
    size_t from = source ? source->LinePointer : 0, to = from;
    if (source != nullptr && from < source->EndPointer) {
        const unsigned char* start = source->Buffer + from;
        size_t n = source->EndPointer - from;
        const void* nl = std::memchr(start, '\n', n);
        size_t upTo = nl != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(nl) - start) : n;
        const void* nul = std::memchr(start, 0, upTo);
        to = from + (nul != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - start) : upTo);
    }
    size_t cut = 0;  // bytes read again before the held part
    if (source != nullptr && source->LineCut != SIZE_MAX && source->File != nullptr)
        cut = source->Dropped - source->LineCut;
    if (!ReserveLineText(cut + (to - from) + 1))
        return false;
    char* text = line.info.LineText;
    // A NUL byte ends the text: one in the part read again leaves out the
    // held part (one in the held part has ended that already, at `to`).
    bool cutStopped = false;
    if (cut != 0) {
        ssize_t got = pread(fileno(source->File), text, cut, static_cast<off_t>(source->LineCut));
        const void* nul = got == static_cast<ssize_t>(cut) ? std::memchr(text, 0, cut) : nullptr;
        if (got != static_cast<ssize_t>(cut)) {
            cut = 0;  // the file cannot be read again: the held part it is
        } else if (nul != nullptr) {
            cut = static_cast<size_t>(static_cast<const char*>(nul) - text);
            cutStopped = true;
        }
    }
    size_t length = cut;
    if (!cutStopped && to > from) {
        std::memcpy(text + cut, source->Buffer + from, to - from);
        length += to - from;
    }
    text[length] = '\0';
    line.uid = st->Uid;
    line.serial = st->LineSerial;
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
    if (st->Kind == kByCallStream)
        LexSyncPush(st);
    LexSettleLines(st);
    FreeLineAtThreadEnd();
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
    info.Column = static_cast<long>(st->Base + at) - static_cast<long>(st->LineStart);
    if (!CompleteLine(st))
        return nullptr;
    const LEXFILE* source = st->CurrentFile != 0 ? LexFileAt(st->CurrentFile) : nullptr;
    if (!CopyLineText(st, source)) {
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
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr) {
        lexerror = 7;
        return;
    }
    LexSyncSource(st);
    LexSettleLines(st);
    if (st->Kind == kByCallStream)
        LexSyncPush(st);
    // A log that cannot be opened skips the report (lexerror 3) instead of
    // ending the program.
    if (!RecordAvailable()) {
        lexerror = 3;
        return;
    }
    record("lptr->StartPointer=%zu\n", st->StartPointer);
    record("lptr->EndPointer=%zu\n", st->EndPointer);
    record("lptr->LinePointer=%zu\n", st->LineStart > st->Base ? st->LineStart - st->Base : 0);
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
