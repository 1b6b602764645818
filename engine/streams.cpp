// Input streams and their sources: the stream and source tables, the four
// opening calls, the refill step, nested files, submitted text and closing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "internal.h"

#include <sys/stat.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace korvan::engine {

namespace {

// Streams are held by pointer so that a record stays in place for the
// thread that scans it while others open and close streams. The pointers
// sit in one array of every handle's slot, held atomically, since each call
// looks its stream up without a lock: the lookup is one index.
std::atomic<LEXSTREAM*>* const streams = lexStreams + 1;
LexFreeSlots freeStreams{false};
// Source records; slot 0 is never used, so index 0 means none.
LexSlotTable<LEXFILE> files{true};

// Buffers start small (a short input costs little) and double while fewer
// than kMinRoom bytes are free, so a refill soon moves a large block.
constexpr size_t kFirstBlock = 128;
constexpr size_t kMinRoom = 4096;

// The size a buffer of `size` bytes, `used` of them held, grows to so that
// `room` more fit: the first block, or at least double.
size_t GrownSize(size_t size, size_t used, size_t room)
{
    return size == 0 ? kFirstBlock : std::max(size * 2, used + room);
}

// What a string source's refill needs (see LexRefill) where `rest` bytes
// are left to move: `room` bytes free, and, where the rest is short, a
// first block of `first` bytes (left as it is for a long source).
void StringRoomFor(size_t rest, size_t* room, size_t* first)
{
    *room = std::clamp<size_t>(rest, 1, kMinRoom);
    if (rest <= kMinRoom)
        *first = 2 * (*room + 1);
}

void StringRoom(const LEXFILE* f, size_t* room, size_t* first)
{
    StringRoomFor(f->EndPointer - f->CurPointer, room, first);
}

// Where a stream record's room for Bytes starts in its block: rounded up
// so that the bytes start as aligned as a block of their own would.
constexpr size_t kBytesRoomAt = (sizeof(LEXSTREAM) + 15) / 16 * 16;

constexpr size_t kRefillBytes = 16384;  // bytes one refill moves at most, but from a regular file
constexpr size_t kCompactAt = 32;       // a source drops its consumed bytes once this many are consumed
// A file source keeps its current line for LexLineInfo while the line
// starts at most this far before the consumption point; from a longer line
// it keeps what follows the consumption point (a regular file's line
// text reads the rest again, so for it the window only bounds the memory).
constexpr size_t kLineWindow = 65536;
// A regular file's block (LEXFILE::BlockSize) unless a test sets another:
// its source reads into at least this much room at a time, and one refill
// moves up to as much of it into the stream, so a 16 MiB file takes a few
// hundred reads and the scan meets a refill about every 64 KiB. Its first
// block is only as large as the file, so a short file still costs little.
constexpr size_t kFileBlock = 65536;
std::atomic<size_t> fileBlock{kFileBlock};

// Takes a source record (tableLock held). Returns 0 when the table cannot
// grow.
size_t TakeFileRecordHeld()
{
    size_t i = files.Take(LexSlotTable<LEXFILE>::kCapacity);
    if (i == SIZE_MAX)
        return 0;
    LEXFILE* f = files.Known(i);
    *f = LEXFILE{};
    f->LineCut = SIZE_MAX;
    f->InUse = 1;
    return i;
}

size_t TakeFileRecord()
{
    LockHold hold(tableLock);
    return TakeFileRecordHeld();
}

// Object handles are checked under the table lock, so that a handle freed
// by another thread at the same moment is either still valid here (and then
// counted as used, so it stays) or refused.
bool ObjectValid(short object)
{
    LockHold hold(tableLock);
    return LexObjectSlot(object) != nullptr;
}

// ObjectValid and TakeFileRecord under one hold of the lock, for a stream
// whose source needs nothing else first: the source record's index, or 0
// with the failure's code in *code (7 the object, 1 no record).
size_t TakeSourceFor(short object, short* code)
{
    LockHold hold(tableLock);
    size_t i = 0;
    if (LexObjectSlot(object) == nullptr)
        *code = 7;
    else if ((i = TakeFileRecordHeld()) == 0)
        *code = 1;
    return i;
}

// Closes a source record's file and frees everything it holds, the record
// itself left to the caller to give back (under tableLock).
void ClearFile(size_t index)
{
    LEXFILE* f = files.Known(index);
    if (f->File != nullptr)
        std::fclose(f->File);
    FreeMem(f->Name);
    if (!f->Borrowed)
        FreeMem(f->Block);
    *f = LEXFILE{};
}

// A new stream record of `kind` for `object`, not yet entered (no source,
// no slot): null when memory runs out. With `copy`, a short string's
// `length` bytes are copied into the record's block, at *copied, where its
// source reads them as it reads an application's buffer (borrowed).
LEXSTREAM* NewRecord(short object, unsigned kind, LEXCHARFUNC callback, const char* copy = nullptr, size_t length = 0,
                     unsigned char** copied = nullptr)
{
    // A short string's (LexInputString's, whose text is at most kMinRoom
    // bytes) first block of Bytes comes with the record and its copy of the
    // text, as large as its first refill will ask for (GrowBytes): it is
    // known now. (A buffer's stream keeps its two blocks: two small blocks
    // came out faster than one of their size.)
    size_t bytesRoom = 0, size = sizeof(LEXSTREAM);
    if (copy != nullptr) {
        size_t room = 0, first = kFirstBlock;
        StringRoomFor(length, &room, &first);
        bytesRoom = std::max(kFirstBlock, first) + kBytesSlack;
        size = kBytesRoomAt + bytesRoom + length;
    }
    // The record is filled once, by the assignment; its room for Bytes is
    // set as the refills fill it, like a block of their own.
    void* block = allocateUnfilled(size);
    if (block == nullptr)
        return nullptr;
    auto* st = static_cast<LEXSTREAM*>(block);
    *st = LEXSTREAM{};
    if (copy != nullptr) {
        st->BytesRoom = static_cast<unsigned char*>(block) + kBytesRoomAt;
        st->BytesRoomSize = bytesRoom;
        *copied = st->BytesRoom + bytesRoom;
        if (length != 0)
            std::memcpy(*copied, copy, length);
    }
    st->This = &st->Tokens[0];
    st->Next = &st->Tokens[1];
    st->Marks = st->MarkRoom;
    st->MarkCap = std::size(st->MarkRoom);
    // No note of LexScan's is made yet: its serial is none the line state
    // has (a note taken as current from the start would give line 0).
    st->NoteSerial = SIZE_MAX;
    // Every record holds room for a short text from the start, so that the
    // text calls copy one with no test of the room.
    st->This->Text = st->TextRoom[0];
    st->Next->Text = st->TextRoom[1];
    st->This->TextSize = st->Next->TextSize = kFirstText;
    st->Kind = static_cast<unsigned char>(kind);
    st->ObjectIndex = static_cast<size_t>(object - 1);
    st->Callback = callback;
    static std::atomic<size_t> streamsOpened{0};
    st->Uid = streamsOpened.fetch_add(1, std::memory_order_relaxed) + 1;
    return st;
}

// Enters a new record under one hold of the lock: its slot, and with
// `takeSource` a new source record as well, which `fill` then describes
// (under the lock, before any other thread can reach the stream). Returns
// the handle, or -3 (lexerror 7) when the object has gone meanwhile or
// (lexerror 1) when no slot or source record can be had; the record (and a
// source record taken here) then goes again.
template <class Fill>
short EnterRecord(LEXSTREAM* st, short object, size_t source, bool takeSource, Fill fill)
{
    LockHold hold(tableLock);
    short code = 0;
    size_t i = SIZE_MAX;
    if (LexObjectSlot(object) == nullptr) {
        code = 7;
    } else if (takeSource && (source = TakeFileRecordHeld()) == 0) {
        code = 1;
    } else if ((i = freeStreams.Take(kMaxHandles)) == SIZE_MAX) {
        code = 1;
        if (takeSource) {
            *files.Known(source) = LEXFILE{};
            files.Give(source);
        }
    }
    if (code != 0) {
        FreeMem(st);
        return LexFail(code);
    }
    st->CurrentFile = source;
    st->Source = source != 0 ? files.Known(source) : nullptr;
    if (takeSource)
        fill(*st->Source);
    LexUseObject(st->ObjectIndex);
    st->Slot = i;
    streams[i].store(st, std::memory_order_release);
    return static_cast<short>(i + 1);
}

// Enters a new stream record for `object` with the given source (0: none);
// returns its handle, or -3 (lexerror 1) when no record can be had, or
// (lexerror 7) when the object has gone meanwhile.
short OpenStream(short object, unsigned kind, size_t source, LEXCHARFUNC callback)
{
    LEXSTREAM* st = NewRecord(object, kind, callback);
    if (st == nullptr)
        return LexFail(1);
    return EnterRecord(st, object, source, false, [](LEXFILE&) {});
}

// A stream of a file or string kind on a source record taken for it; the
// record goes again when the stream cannot be opened.
short OpenOnSource(short object, unsigned kind, size_t source)
{
    short handle = OpenStream(object, kind, source, nullptr);
    if (handle < 0)
        LexReleaseFile(source);
    return handle;
}

// A stream of a string kind or a reader's on a new source record, which
// `fill` describes, taken with the stream's slot (with `copy`, a short
// string's text of `length` bytes, copied into the stream's block, which
// `fill` is given). An object that is not valid gives lexerror 7 before a
// lack of memory does, as where its check comes first.
template <class Fill>
short OpenOnNewSource(short object, unsigned kind, Fill fill, const char* copy = nullptr, size_t length = 0)
{
    unsigned char* copied = nullptr;
    LEXSTREAM* st = NewRecord(object, kind, nullptr, copy, length, &copied);
    if (st == nullptr)
        return LexFail(ObjectValid(object) ? 1 : 7);
    return EnterRecord(st, object, 0, true, [&](LEXFILE& r) { fill(r, copied); });
}

// Opens a file for reading; POSIX text mode reads the bytes as they are.
std::FILE* OpenForReading(const char* name)
{
    return std::fopen(name, "r");
}

// Gives a source's bytes room for `size` bytes from Buffer on.
bool ResizeSource(LEXFILE* f, size_t size)
{
    size_t origin = static_cast<size_t>(f->Buffer - f->Block);
    // Only the bytes held (up to EndPointer) are ever read: a new block is
    // not cleared before the reads fill it.
    auto* grown = static_cast<unsigned char*>(f->Block == nullptr ? allocateUnfilled(origin + size)
                                                                   : reallocate(f->Block, origin + size));
    if (grown == nullptr)
        return false;
    f->Block = grown;
    f->Buffer = grown + origin;
    f->BufferSize = size;
    return true;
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
    LEXFILE* f = files.Known(index);
    f->Name = StrAssign(name);
    if (f->Name == nullptr) {
        std::fclose(file);
        LexReleaseFile(index);
        return 0;
    }
    f->File = file;
    // A regular file's bytes go straight from read(2) into the source's
    // buffer, a large block at a time; other files (pipes, terminals) keep
    // stdio's buffer and read as much as the source has room for.
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && std::setvbuf(file, nullptr, _IONBF, 0) == 0) {
        // One byte more than the file holds, so that the first read already
        // finds its end and no second one is needed.
        const size_t left = info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 1;
        const size_t block = fileBlock.load(std::memory_order_relaxed);
        if (!ResizeSource(f, std::clamp(left, kFirstBlock, block))) {
            LexReleaseFile(index);
            return 0;
        }
        f->BlockSize = block;
    }
    return index;
}

// Appends an end marker to a pull stream, which the refill has made room
// for: a position with no byte of its own, listed in Marks.
void AppendMark(LEXSTREAM* st)
{
    LexQuickOff(st);
    st->Marks[st->MarkCount++] = st->EndPointer;
    st->Bytes[st->EndPointer++] = 0xFF;  // the low byte of -1, never read as a character
    LexSetAfterHeld(st->Bytes, st->EndPointer);
}

// Drops a source's consumed bytes from the front of its buffer. A string's
// buffer only starts later in its block (the text is held whole anyway), so
// a long text is never moved; it keeps its current line. A file's bytes
// move to the front of their block, at most as many as are dropped, so
// nothing is moved once per refill; it keeps its current line when the
// line starts within kLineWindow of the consumption point.
void CompactSource(LEXFILE* f)
{
    if (!f->IsString) {
        size_t d = std::min(f->StartPointer, f->CurPointer);
        if (f->LinePointer <= d && d - f->LinePointer <= kLineWindow)
            d = f->LinePointer;
        if (d < kCompactAt || d < f->EndPointer - d)
            return;
        std::memmove(f->Buffer, f->Buffer + d, f->EndPointer - d);
        f->StartPointer -= d;
        f->CurPointer -= d;
        f->EndPointer -= d;
        if (f->LinePointer < d && f->LineCut == SIZE_MAX)
            f->LineCut = f->Dropped + f->LinePointer;
        f->LinePointer = f->LinePointer > d ? f->LinePointer - d : 0;
        f->Dropped += d;
        return;
    }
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

// Reads more of a file or reader source once everything it held has been
// moved on. 0, or the error code: 1 no memory, 3 the reader reported an
// error (or claimed more bytes than it was given room for); the source is
// then as it was. The reader runs with the stream marked busy, as a
// character function does, so a call it makes on its own stream is refused.
short ReadMore(LEXSTREAM* st, LEXFILE* f)
{
    if (f->CurPointer != f->EndPointer || f->IsString)
        return 0;
    // A regular file that a read found at its end has nothing more: no
    // room is made and no read is made for it.
    if (f->BlockSize != 0 && std::feof(f->File))
        return 0;
    size_t free = f->BufferSize - f->EndPointer;
    const size_t room = f->BlockSize != 0 ? f->BlockSize : kMinRoom;
    // A regular file's first read goes into the block its opening sized to
    // one byte more than the file holds, which takes the file whole.
    const bool firstRead = f->BlockSize != 0 && f->EndPointer == 0 && f->Dropped == 0;
    if (free < room && !firstRead) {
        size_t size = GrownSize(f->BufferSize, f->EndPointer, room);
        if (!ResizeSource(f, size))
            return 1;
        free = size - f->EndPointer;
    }
    char* to = reinterpret_cast<char*>(f->Buffer + f->EndPointer);
    if (f->File != nullptr) {
        size_t got = std::fread(to, 1, free, f->File);
        f->EndPointer += got;
        // A read that fails (a directory, a device error) is not the end of
        // the file; the error stays set, so a retry fails the same way.
        if (got == 0 && std::ferror(f->File))
            return 3;
    } else if (f->Reader != nullptr) {
        unsigned char kind = st->Kind;
        const unsigned char quick = st->QuickAdvance;
        const short* scanTokens = st->ScanTokens;
        st->Kind = kBusyFunctionStream;
        st->QuickAdvance = kQuickNone;
        LexQuickOff(st);
        st->ScanTokens = nullptr;
        long got = f->Reader(f->Context, to, free);
        st->Kind = kind;
        st->QuickAdvance = quick;
        st->ScanTokens = scanTokens;
        if (got < 0 || static_cast<unsigned long>(got) > free)
            return 3;
        f->EndPointer += static_cast<size_t>(got);
    }
    return 0;
}

// Gives a pull stream's Bytes room for `room` more bytes after those held,
// `first` bytes at least when it has none yet; false, with Bytes as they
// were, when memory runs out.
bool GrowBytes(LEXSTREAM* st, size_t room, size_t first)
{
    size_t size = st->BytesSize == 0 ? std::max(kFirstBlock, first) : GrownSize(st->BytesSize, st->EndPointer, room);
    // Nothing of the first block is cleared either (reallocate would clear
    // a new one whole). The first block is the record's room when it is
    // large enough; bytes that outgrow that room move to a block of their
    // own, the room's bytes (the slack's included) copied as reallocate
    // would copy them.
    unsigned char* grown = nullptr;
    if (st->Bytes == nullptr && size + kBytesSlack <= st->BytesRoomSize) {
        grown = st->BytesRoom;
    } else if (st->Bytes != nullptr && st->Bytes == st->BytesRoom) {
        grown = static_cast<unsigned char*>(allocateUnfilled(size + kBytesSlack));
        if (grown != nullptr)
            std::memcpy(grown, st->Bytes, st->BytesSize + kBytesSlack);
    } else {
        grown = static_cast<unsigned char*>(st->Bytes == nullptr ? allocateUnfilled(size + kBytesSlack)
                                                                  : reallocate(st->Bytes, size + kBytesSlack));
    }
    if (grown == nullptr)
        return false;
    if (st->Bytes == nullptr)
        LexSetAfterHeld(grown, 0);
    st->Bytes = grown;
    st->BytesSize = size;
    st->CompactFrom = size / 2;
    return true;
}

// Grows a string's buffer to at least `needed` bytes, first taking back the
// room before it that compaction left.
bool ReserveSource(LEXFILE* r, size_t needed)
{
    if (r->Borrowed) {
        // The application's memory is never written: the text moves into a
        // block of the engine's own first, with the room asked for.
        size_t size = std::max(needed, r->EndPointer);
        auto* own = static_cast<unsigned char*>(allocate(size == 0 ? 1 : size));
        if (own == nullptr)
            return false;
        if (r->EndPointer != 0)
            std::memcpy(own, r->Buffer, r->EndPointer);
        r->Block = own;
        r->Buffer = own;
        r->BufferSize = size;
        r->Borrowed = 0;
        return true;
    }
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

size_t LexSetFileBlock(size_t bytes)
{
    return fileBlock.exchange(std::max(bytes, kFirstBlock), std::memory_order_relaxed);
}

LEXFILE* LexFileAt(size_t index)
{
    return files.Known(index);
}

void LexReleaseFile(size_t index)
{
    ClearFile(index);
    LockHold hold(tableLock);
    files.Give(index);
}

namespace {

// Whether a token record's text is one of the stream's first rooms.
bool InRoom(const LEXSTREAM* st, const char* text)
{
    return text == st->TextRoom[0] || text == st->TextRoom[1];
}

// Doubles the room for a pull stream's end markers; false, with the room
// as it was, when memory runs out.
bool GrowMarks(LEXSTREAM* st)
{
    const size_t cap = st->MarkCap * 2;
    const bool first = st->Marks == st->MarkRoom;  // the record's room moves into a block
    auto* grown = static_cast<size_t*>(reallocate(first ? nullptr : st->Marks, cap * sizeof(size_t)));
    if (grown == nullptr)
        return false;
    if (first)
        std::memcpy(grown, st->MarkRoom, sizeof st->MarkRoom);
    st->Marks = grown;
    st->MarkCap = cap;
    return true;
}

}  // namespace

bool LexRoomForFunction(LEXSTREAM* st)
{
    if (st->BytesSize == st->EndPointer && !GrowBytes(st, 1, kFirstBlock)) {
        lexerror = 1;
        return false;
    }
    if (st->MarkCount == st->MarkCap && !GrowMarks(st)) {
        lexerror = 1;
        return false;
    }
    return true;
}

void LexFunctionEnded(LEXSTREAM* st)
{
    // One end marker is enough while the stream still holds it unread.
    if (st->StartPointer >= st->EndPointer || !LexIsMark(st, st->EndPointer - 1))
        AppendMark(st);
}

bool LexReserveText(LEXSTREAM* st, LEXTOKEN* token, size_t size)
{
    if (token->TextSize >= size)
        return true;
    const bool room = InRoom(st, token->Text);
    auto* grown = static_cast<char*>(room ? allocate(size) : reallocate(token->Text, size));
    if (grown == nullptr)
        return false;
    if (room)
        std::memcpy(grown, token->Text, token->TextSize);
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
    LexQuickOff(st);  // the bytes change, and a source's function may run
    LexSyncSource(st);
    if (st->Kind == kFunctionStream)
        return LexRefillFunction(st) >= 0;
    // The source a file or string stream reads on: its innermost one that
    // has not ended (none once all have).
    LEXFILE* f = st->CurrentFile != 0 ? files.Known(st->CurrentFile) : nullptr;
    while (f != nullptr && f->Ended)
        f = f->Parent != 0 ? files.Known(f->Parent) : nullptr;
    // A string stream whose text has all moved on adds only its end marker:
    // nothing is compacted, so the lines owed stay owed until the line
    // state is read (the classic calls leave them all to the end of a short
    // input). Otherwise the source's line start must be current before it
    // compacts.
    const bool ending = st->Kind == kStringStream && (f == nullptr || f->CurPointer == f->EndPointer);
    if (!ending)
        LexSettleLines(st);
    // Room for what this refill can add, an end marker included, before
    // anything is read: a failure then changes nothing. A stream whose sources
    // have all ended adds a marker; a string up to what it holds; a regular
    // file's refill moves up to a block, but never more than its source holds;
    // a reader's is not known before it reads. Where that is the whole of a
    // short input (a string's rest, a regular file smaller than its block) the
    // stream's first block holds twice as much and its end marker: the input
    // and its end then fit in half of it, where nothing is compacted, and one
    // refill moves the input. (Nothing is cleared, so a larger block costs no
    // more; a larger first block for a long file would only make its first
    // refills move more at once.)
    size_t room = kMinRoom, first = kFirstBlock;
    if (f == nullptr) {
        room = 1;
    } else if (f->IsString) {
        StringRoom(f, &room, &first);
    } else if (f->BlockSize != 0) {
        room = std::max(kMinRoom, std::min(f->BufferSize, f->BlockSize));
        if (f->BufferSize < f->BlockSize)
            first = 2 * (room + 1);
    }
    if (st->BytesSize - st->EndPointer < room && !GrowBytes(st, room, first)) {
        lexerror = 1;
        return false;
    }
    if (st->MarkCount == st->MarkCap && !GrowMarks(st)) {
        lexerror = 1;
        return false;
    }
    if (f == nullptr) {
        AppendMark(st);
        return true;
    }
    if (!ending)
        CompactSource(f);
    if (short code = ReadMore(st, f); code != 0) {
        lexerror = code;
        return false;
    }
    if (f->CurPointer == f->EndPointer) {
        f->Ended = 1;
        AppendMark(st);
        return true;
    }
    size_t n = f->EndPointer - f->CurPointer;
    if (f->BlockSize == 0) {
        n = std::min({n, kRefillBytes, st->BytesSize - st->EndPointer});
    } else {
        n = std::min({n, f->BlockSize, st->BytesSize - st->EndPointer});
        // A block from a regular file stops a little past the point where
        // the scan compacts Bytes (CompactFrom), so that the compaction soon
        // after moves only the few bytes past it rather than most of a block.
        if (st->EndPointer < st->CompactFrom + kMinRoom)
            n = std::min(n, st->CompactFrom + kMinRoom - st->EndPointer);
    }
    std::memcpy(st->Bytes + st->EndPointer, f->Buffer + f->CurPointer, n);
    f->CurPointer += n;
    st->EndPointer += n;
    LexSetAfterHeld(st->Bytes, st->EndPointer);
    return true;
}

extern "C" short LexInputFile(short object, const char* filename)
{
    LexInitIfNeeded();
    if (!ObjectValid(object) || filename == nullptr || filename[0] == '\0')
        return LexFail(7);
    std::FILE* file = OpenForReading(filename);
    if (file == nullptr)
        return LexFail(5);
    size_t source = EnterFile(file, filename);
    if (source == 0)
        return LexFail(1);
    return OpenOnSource(object, kFileStream, source);
}

namespace {

// A copy of a large text is written once, from start to end: large pages
// for its whole 2 MiB spans, where the system offers them on request,
// spare the page faults of the small ones (a 16 MB text takes 4,096
// otherwise). Only a hint: the copy is the same without it.
void AskForLargePages(void* block, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLarge = uintptr_t{2} << 20;
    if (size < 2 * kLarge)
        return;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(kLarge - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace

extern "C" short LexInputString(short object, const char* text)
{
    LexInitIfNeeded();
    size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length <= kMinRoom) {
        // A short text is copied into the stream record's block, beside the
        // room for its bytes: the stream takes one block. The source only
        // reads it, as it reads a buffer's; text submitted later moves to
        // a block of its own.
        auto fill = [length](LEXFILE& r, unsigned char* copied) {
            r.IsString = 1;
            r.Borrowed = 1;
            r.Block = copied;
            r.Buffer = copied;
            r.BufferSize = length;
            r.EndPointer = length;
        };
        return OpenOnNewSource(object, kStringStream, fill, text == nullptr ? "" : text, length);
    }
    short code = 0;
    size_t source = TakeSourceFor(object, &code);
    if (source == 0)
        return LexFail(code);
    LEXFILE& r = *files.Known(source);
    r.IsString = 1;
    r.BufferSize = length + 16;
    // The text is copied over the block at once, so only the room after it
    // is cleared: one pass over a large text instead of two.
    r.Block = static_cast<unsigned char*>(allocateUnfilled(r.BufferSize));
    r.Buffer = r.Block;
    if (r.Block == nullptr) {
        LexReleaseFile(source);
        return LexFail(1);
    }
    AskForLargePages(r.Block, r.BufferSize);
    if (length != 0)
        std::memcpy(r.Buffer, text, length);
    std::memset(r.Buffer + length, 0, r.BufferSize - length);
    r.EndPointer = length;
    return OpenOnSource(object, kStringStream, source);
}

extern "C" short LexInputBuffer(short object, const char* data, size_t length)
{
    LexInitIfNeeded();
    if (data == nullptr && length != 0)
        return LexFail(7);
    auto fill = [data, length](LEXFILE& r, unsigned char*) {
        r.IsString = 1;
        r.Borrowed = 1;
        // Only read, never written: LexSubmitString copies the text first.
        r.Block = reinterpret_cast<unsigned char*>(const_cast<char*>(data));
        r.Buffer = r.Block;
        r.BufferSize = length;
        r.EndPointer = length;
    };
    return OpenOnNewSource(object, kStringStream, fill);
}

extern "C" short LexInputReader(short object, LEXREADFUNC read, void* context)
{
    LexInitIfNeeded();
    if (read == nullptr)
        return LexFail(7);
    auto fill = [read, context](LEXFILE& r, unsigned char*) {
        r.Reader = read;
        r.Context = context;
    };
    return OpenOnNewSource(object, kFileStream, fill);
}

extern "C" short LexInputFunction(short object, LEXCHARFUNC function)
{
    LexInitIfNeeded();
    if (!ObjectValid(object) || function == nullptr)
        return LexFail(7);
    return OpenStream(object, kFunctionStream, 0, function);
}

extern "C" short LexInputByCall(short object)
{
    LexInitIfNeeded();
    if (!ObjectValid(object))
        return LexFail(7);
    short handle = OpenStream(object, kByCallStream, 0, nullptr);
    if (handle > 0) {
        LEXSTREAM* st = LexStreamOf(handle);
        LexPushIdle(st);
        st->Tokens[0].ByCall = true;
    }
    return handle;
}

extern "C" short LexPushFile(short stream, const char* filename)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr || st->Kind != kFileStream || filename == nullptr || filename[0] == '\0')
        return LexFail(7);
    LexQuickOff(st);
    LexSyncSource(st);
    LexSettleLines(st);  // the enclosing file's line is saved below
    // The characters buffered after the current token go back to the
    // enclosing file and are read again once the nested file has ended.
    // When the scan had already met the enclosing file's end, the last of
    // those characters is its end marker, not a byte of the file: only the
    // bytes before it go back, and the file is marked as not ended, so that
    // those bytes (and then its end) come again instead of being skipped.
    size_t parent = st->CurrentFile;
    LEXFILE* p = parent != 0 ? files.Known(parent) : nullptr;
    size_t resume = st->This->Valid && st->This->Token != 0 ? st->This->TokenAfter : st->StartPointer;
    size_t giveBack = st->EndPointer > resume ? st->EndPointer - resume : 0;
    bool parentEnded = p != nullptr && p->Ended && giveBack > 0 && LexIsMark(st, st->EndPointer - 1);
    size_t bytes = parentEnded ? giveBack - 1 : giveBack;
    // A push at an end of input, or one whose characters to give back are
    // not all bytes still held by the enclosing file, has nowhere sound to
    // put them: it is refused and the stream stays as it was.
    bool fits = !(st->This->Valid && st->This->Token == -1);
    if (p != nullptr && fits) {
        fits = bytes <= p->CurPointer && (!p->Ended || parentEnded || giveBack == 0) &&
               LexNextMark(st, resume) >= resume + bytes;
    }
    std::FILE* file = OpenForReading(filename);
    if (file == nullptr)
        return LexFail(5);
    if (!fits) {
        std::fclose(file);
        return LexFail(2);
    }
    size_t index = EnterFile(file, filename);
    if (index == 0)
        return LexFail(1);
    files.Known(index)->Parent = parent;
    st->CurrentFile = index;
    st->Source = files.Known(index);
    if (p != nullptr) {
        p->SavedLine = st->LineNumber;
        p->CurPointer -= bytes;
        if (parentEnded)
            p->Ended = 0;
    }
    st->LineNumber = 0;
    st->EndPointer -= giveBack;
    LexDropMarks(st, st->EndPointer);
    st->Next->Valid = false;
    st->This->NextStep = 0;  // the bytes after it are the nested file's now
    // A current position where no token matches gives its character back
    // too: nothing is scanned there any more.
    if (st->This->Valid && st->This->Token == 0)
        st->This->Valid = false;
    st->LineStart = st->Base + st->EndPointer;
    ++st->LineSerial;
    return 0;
}

extern "C" short LexCloseFile(short stream)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr || st->Kind != kFileStream || st->CurrentFile == 0)
        return LexFail(7);
    LEXFILE* f = files.Known(st->CurrentFile);
    if (f->Reader != nullptr) {
        f->Reader = nullptr;  // nothing more is read from it
        return 0;
    }
    if (f->File == nullptr)
        return LexFail(7);
    if (std::fseek(f->File, 0, SEEK_END) != 0)
        return LexFail(3);
    return 0;
}

extern "C" short LexCloseStream(short stream)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr || st->Kind == kBusyFunctionStream)
        return LexFail(7);
    if (st->Kind == kByCallStream)
        LexSyncPush(st);  // the look-ahead record's text buffer may be the common step's alone
    // The outermost source's record goes back with the stream's slot, under
    // one hold of the lock.
    size_t outermost = 0;
    for (size_t i = st->CurrentFile; i != 0;) {
        size_t parent = files.Known(i)->Parent;
        if (parent == 0) {
            ClearFile(i);
            outermost = i;
            break;
        }
        LexReleaseFile(i);
        i = parent;
    }
    {
        LockHold hold(tableLock);
        if (outermost != 0)
            files.Give(outermost);
        LexReleaseObject(st->ObjectIndex);
        streams[st->Slot].store(nullptr, std::memory_order_release);
        freeStreams.Give(st->Slot);
    }
    FreeMem(st->Chars);
    if (st->Marks != st->MarkRoom)
        FreeMem(st->Marks);
    if (st->Skip != st->SkipRoom)
        FreeMem(st->Skip);
    FreeMem(st->ScanTokenMap);
    for (const LEXTOKEN& token : st->Tokens)
        if (!InRoom(st, token.Text))
            FreeMem(token.Text);
    // The record goes with the block of its bytes, when they have one.
    FreeMemPair(st->Bytes != st->BytesRoom ? st->Bytes : nullptr, st);
    return 0;
}

extern "C" short LexSubmitString(short stream, const char* text, short mode)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr || st->Kind != kStringStream)
        return LexFail(7);
    LexSyncSource(st);
    LexSettleLines(st);
    LEXFILE* r = files.Known(st->CurrentFile);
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
            // Not one of the three modes: a bad argument, and nothing changed.
            return LexFail(7);
        }
        if (mode != 0) {
            // Everything after the consumption point is moved in again.
            r->CurPointer = r->StartPointer;
            st->EndPointer = st->StartPointer;
            LexDropMarks(st, st->EndPointer);
        }
        ++st->LineSerial;
        st->This->Valid = false;
        st->Next->Valid = false;
        LexQuickOff(st);
    }
    size_t unconsumed = r->EndPointer - r->StartPointer;
    return static_cast<short>(unconsumed > 32767 ? 32767 : unconsumed);
}

}  // namespace korvan::engine
