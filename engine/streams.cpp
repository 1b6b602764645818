// Input streams and their sources: the stream and source tables, the four
// opening calls, the refill step, nested files, submitted text and closing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace {

// Streams are held by pointer so that a record stays in place while the
// table grows (a function stream's callback may open other streams).
LEXSTREAM** streams = nullptr;
size_t streamCount = 0;
LEXFILE* files = nullptr;
size_t fileCount = 0;

constexpr size_t kRefillChars = 64;  // characters one refill moves at most
constexpr size_t kCharsStep = 128;   // growth of a stream's Chars
constexpr size_t kBufferStep = 128;  // growth of a file's byte buffer
constexpr size_t kCompactAt = 32;    // a source drops its consumed lines once its line start is this far in

// Takes a source record (slot 0 is never used, so index 0 means none).
// Returns 0 when the table cannot grow.
size_t TakeFileRecord()
{
    size_t i = LexTakeSlot(files, fileCount, 1, SIZE_MAX / sizeof(LEXFILE), [](const LEXFILE& f) { return !f.InUse; });
    if (i == SIZE_MAX)
        return 0;
    files[i] = LEXFILE{};
    files[i].InUse = 1;
    return i;
}

// Enters a new stream record for `object` with the given source; returns its
// handle, or -3 (lexerror 1) when no record can be had.
short OpenStream(short object, unsigned kind, size_t source, LEXCHARFUNC callback)
{
    size_t i = LexTakeSlot(streams, streamCount, 0, kMaxHandles, [](const LEXSTREAM* s) { return s == nullptr; });
    if (i == SIZE_MAX)
        return LexFail(1);
    auto* st = static_cast<LEXSTREAM*>(allocate(sizeof(LEXSTREAM)));
    if (st == nullptr)
        return LexFail(1);
    *st = LEXSTREAM{};
    st->This = &st->Tokens[0];
    st->Next = &st->Tokens[1];
    st->Kind = kind & 3u;
    st->ObjectIndex = static_cast<size_t>(object - 1);
    st->CurrentFile = source;
    st->Callback = callback;
    streams[i] = st;
    return static_cast<short>(i + 1);
}

// Opens a file for reading; POSIX text mode reads the bytes as they are.
std::FILE* OpenForReading(const char* name)
{
    return std::fopen(name, "r");
}

// Takes a source record for a file that is already open; 0 (file closed,
// nothing kept) when memory runs out.
size_t EnterFile(std::FILE* file, const char* name)
{
    size_t index = TakeFileRecord();
    if (index == 0) {
        std::fclose(file);
        return 0;
    }
    files[index].Name = StrAssign(name);
    if (files[index].Name == nullptr) {
        std::fclose(file);
        files[index] = LEXFILE{};
        return 0;
    }
    files[index].File = file;
    return index;
}

// Appends one character to a stream's Chars, which the refill has made room for.
void Append(LEXSTREAM* st, short ch)
{
    st->Chars[st->EndPointer++] = ch;
}

// Gives a source's bytes room for `size` bytes from Buffer on.
bool ResizeSource(LEXFILE* f, size_t size)
{
    size_t origin = static_cast<size_t>(f->Buffer - f->Block);
    auto* grown = static_cast<unsigned char*>(reallocate(f->Block, origin + size));
    if (grown == nullptr)
        return false;
    f->Block = grown;
    f->Buffer = grown + origin;
    f->BufferSize = size;
    return true;
}

// Drops a source's consumed lines from the front of its buffer. A file's
// bytes move to the front of their block (it holds little beyond the
// current line); a string's buffer only starts later in its block, which
// keeps a long text from being moved once per line.
void CompactSource(LEXFILE* f)
{
    // Normally the line start is the lowest position. Right after a push,
    // though, the line accounting of the token being left runs on the nested
    // file and can put its line start past its consumption and read
    // positions (and leave the enclosing file's consumption point behind its
    // line start); moving by the lowest of them keeps every position of the
    // source inside its buffer.
    size_t d = std::min({f->LinePointer, f->StartPointer, f->CurPointer});
    if (d < kCompactAt)
        return;
    if (f->IsString) {
        f->Buffer += d;
        f->BufferSize -= d;
    } else {
        std::memmove(f->Buffer, f->Buffer + d, f->EndPointer - d);
    }
    f->StartPointer -= d;
    f->CurPointer -= d;
    f->EndPointer -= d;
    f->LinePointer -= d;
}

// Reads more of a file source once everything it held has been moved on.
bool ReadMore(LEXFILE* f)
{
    if (f->CurPointer != f->EndPointer || f->IsString)
        return true;
    size_t free = f->BufferSize - f->EndPointer;
    if (free < kRefillChars) {
        if (!ResizeSource(f, f->BufferSize + kBufferStep))
            return false;
        free += kBufferStep;
    }
    f->EndPointer += std::fread(f->Buffer + f->EndPointer, 1, free, f->File);
    return true;
}

// Grows a string's buffer to at least `needed` bytes, first taking back the
// room before it that compaction left.
bool ReserveSource(LEXFILE* r, size_t needed)
{
    if (r->BufferSize >= needed)
        return true;
    if (r->Buffer != r->Block) {
        std::memmove(r->Block, r->Buffer, r->EndPointer);
        r->BufferSize += static_cast<size_t>(r->Buffer - r->Block);
        r->Buffer = r->Block;
        if (r->BufferSize >= needed)
            return true;
    }
    return ResizeSource(r, needed);
}

}  // namespace

LEXSTREAM* LexStreamOf(short handle)
{
    if (handle < 1 || static_cast<size_t>(handle) > streamCount)
        return nullptr;
    return streams[handle - 1];
}

void LexForgetStreamTables(size_t index)
{
    for (size_t i = 0; i < streamCount; ++i)
        if (streams[i] != nullptr && streams[i]->ObjectIndex == index)
            streams[i]->Table = nullptr;
}

LEXFILE* LexFileAt(size_t index)
{
    return &files[index];
}

void LexReleaseFile(size_t index)
{
    LEXFILE& f = files[index];
    if (f.File != nullptr)
        std::fclose(f.File);
    FreeMem(f.Name);
    FreeMem(f.Block);
    f = LEXFILE{};
}

bool LexReserveText(LEXTOKEN* token, size_t size)
{
    if (token->TextSize >= size)
        return true;
    auto* grown = static_cast<char*>(reallocate(token->Text, size));
    if (grown == nullptr)
        return false;
    token->Text = grown;
    token->TextSize = size;
    return true;
}

bool LexRefill(LEXSTREAM* st)
{
    if (st->Kind == kByCallStream) {
        lexerror = 7;
        return false;
    }
    if (st->EndPointer + kRefillChars >= st->CharsSize) {
        auto* grown = static_cast<short*>(reallocate(st->Chars, (st->CharsSize + kCharsStep) * sizeof(short)));
        if (grown == nullptr) {
            lexerror = 1;
            return false;
        }
        st->Chars = grown;
        st->CharsSize += kCharsStep;
    }
    if (st->Kind == kFunctionStream) {
        short ch = st->Callback();
        // One end marker is enough while the stream still holds it unread.
        if (ch != -1 || st->StartPointer >= st->EndPointer || st->Chars[st->EndPointer - 1] != -1)
            Append(st, ch);
        return true;
    }
    size_t source = st->CurrentFile;
    while (source != 0 && files[source].Ended)
        source = files[source].Parent;
    if (source == 0) {
        Append(st, -1);
        return true;
    }
    LEXFILE* f = &files[source];
    CompactSource(f);
    if (!ReadMore(f)) {
        lexerror = 1;
        return false;
    }
    if (f->CurPointer == f->EndPointer) {
        f->Ended = 1;
        Append(st, -1);
        return true;
    }
    size_t n = f->EndPointer - f->CurPointer;
    if (n > kRefillChars)
        n = kRefillChars;
    if (n > st->CharsSize - st->EndPointer)
        n = st->CharsSize - st->EndPointer;
    const unsigned char* from = f->Buffer + f->CurPointer;
    short* to = st->Chars + st->EndPointer;
    // Eight at a time: the bytes are read before any code is stored, so the
    // compiler need not fear that a store changes a byte still to be read.
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        unsigned char b[8];
        std::memcpy(b, from + k, 8);
        for (size_t j = 0; j < 8; ++j)
            to[k + j] = b[j];
    }
    for (; k < n; ++k)
        to[k] = from[k];
    f->CurPointer += n;
    st->EndPointer += n;
    return true;
}

extern "C" short LexInputFile(short object, const char* filename)
{
    LexInitIfNeeded();
    if (LexObjectSlot(object) == nullptr || filename == nullptr || filename[0] == '\0')
        return LexFail(7);
    std::FILE* file = OpenForReading(filename);
    if (file == nullptr)
        return LexFail(5);
    size_t source = EnterFile(file, filename);
    if (source == 0)
        return LexFail(1);
    short handle = OpenStream(object, kFileStream, source, nullptr);
    if (handle < 0)
        LexReleaseFile(source);
    return handle;
}

extern "C" short LexInputString(short object, const char* text)
{
    LexInitIfNeeded();
    if (LexObjectSlot(object) == nullptr)
        return LexFail(7);
    size_t length = text == nullptr ? 0 : std::strlen(text);
    size_t source = TakeFileRecord();
    if (source == 0)
        return LexFail(1);
    LEXFILE& r = files[source];
    r.IsString = 1;
    r.BufferSize = length > 126 ? length + 16 : 128;
    r.Block = static_cast<unsigned char*>(allocate(r.BufferSize));
    r.Buffer = r.Block;
    if (r.Block == nullptr) {
        r = LEXFILE{};
        return LexFail(1);
    }
    if (length != 0)
        std::memcpy(r.Buffer, text, length);
    r.EndPointer = length;
    short handle = OpenStream(object, kStringStream, source, nullptr);
    if (handle < 0)
        LexReleaseFile(source);
    return handle;
}

extern "C" short LexInputFunction(short object, LEXCHARFUNC function)
{
    LexInitIfNeeded();
    if (LexObjectSlot(object) == nullptr || function == nullptr)
        return LexFail(7);
    return OpenStream(object, kFunctionStream, 0, function);
}

extern "C" short LexInputByCall(short object)
{
    LexInitIfNeeded();
    if (LexObjectSlot(object) == nullptr)
        return LexFail(7);
    return OpenStream(object, kByCallStream, 0, nullptr);
}

extern "C" short LexPushFile(short stream, const char* filename)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr || st->Kind != kFileStream || filename == nullptr || filename[0] == '\0')
        return LexFail(7);
    std::FILE* file = OpenForReading(filename);
    if (file == nullptr)
        return LexFail(5);
    size_t index = EnterFile(file, filename);
    if (index == 0)
        return LexFail(1);
    size_t parent = st->CurrentFile;
    // The characters buffered after the current token go back to the
    // enclosing file and are read again once the nested file has ended.
    // When the scan had already met the enclosing file's end, the last of
    // those characters is its end marker, not a byte of the file: only the
    // bytes before it go back, and the file is marked as not ended, so that
    // those bytes (and then its end) come again instead of being skipped.
    size_t resume = st->This->Valid && st->This->Token != 0 ? st->This->TokenEnd + 1 : st->StartPointer;
    size_t giveBack = st->EndPointer > resume ? st->EndPointer - resume : 0;
    bool parentEnded = parent != 0 && files[parent].Ended && giveBack > 0 &&
                       st->Chars[st->EndPointer - 1] == -1;
    size_t bytes = parentEnded ? giveBack - 1 : giveBack;
    if (parent != 0 && bytes > files[parent].CurPointer) {
        LexReleaseFile(index);
        EndProgram(1);
    }
    files[index].Parent = parent;
    st->CurrentFile = index;
    if (parent != 0) {
        files[parent].SavedLine = st->LineNumber;
        files[parent].CurPointer -= bytes;
        if (parentEnded)
            files[parent].Ended = 0;
    }
    st->LineNumber = 0;
    st->EndPointer -= giveBack;
    st->Next->Valid = false;
    st->LinePointer = st->EndPointer;
    return 0;
}

extern "C" short LexCloseFile(short stream)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr || st->Kind != kFileStream || st->CurrentFile == 0 || files[st->CurrentFile].File == nullptr)
        return LexFail(7);
    if (std::fseek(files[st->CurrentFile].File, 0, SEEK_END) != 0)
        return LexFail(3);
    return 0;
}

extern "C" short LexCloseStream(short stream)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr)
        return LexFail(7);
    for (size_t i = st->CurrentFile; i != 0;) {
        size_t parent = files[i].Parent;
        LexReleaseFile(i);
        i = parent;
    }
    FreeMem(st->Chars);
    FreeMem(st->This->Text);
    FreeMem(st->Next->Text);
    FreeMem(st);
    streams[stream - 1] = nullptr;
    return 0;
}

extern "C" short LexSubmitString(short stream, const char* text, short mode)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr || st->Kind != kStringStream)
        return LexFail(7);
    LEXFILE* r = &files[st->CurrentFile];
    if (text != nullptr) {
        size_t length = std::strlen(text);
        switch (mode) {
        case 0:
            if (!ReserveSource(r, length + r->EndPointer + 1))
                return LexFail(1);
            std::memcpy(r->Buffer + r->EndPointer, text, length + 1);
            r->EndPointer += length;
            break;
        case 1:
            if (!ReserveSource(r, length + r->EndPointer + 1))
                return LexFail(1);
            std::memmove(r->Buffer + r->StartPointer + length, r->Buffer + r->StartPointer, r->EndPointer - r->StartPointer);
            std::memcpy(r->Buffer + r->StartPointer, text, length);
            r->EndPointer += length;
            break;
        case 2:
            if (!ReserveSource(r, length + r->StartPointer))
                return LexFail(1);
            std::memcpy(r->Buffer + r->StartPointer, text, length);
            r->EndPointer = r->StartPointer + length;
            break;
        default:
            std::fprintf(stderr, "Unanticipated switch() result at %s,%d", "streams.cpp", __LINE__);
            EndProgram(1);
        }
        if (mode != 0) {
            // Everything after the consumption point is moved in again.
            r->CurPointer = r->StartPointer;
            st->EndPointer = st->StartPointer;
        }
        st->This->Valid = false;
        st->Next->Valid = false;
    }
    size_t unconsumed = r->EndPointer - r->StartPointer;
    return static_cast<short>(unconsumed > 32767 ? 32767 : unconsumed);
}
