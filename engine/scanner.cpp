// The token scanner: the longest-match scan in pull mode (current and
// look-ahead token, advancing, LexScan, single characters) and push mode
// (BuildToken).
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

#include "internal.h"

namespace korvan::engine {

namespace {

// The helpers of the per-token path are inlined into the calls that use
// them: a call costs as much as the work of a short token.
#define KORVAN_INLINE [[gnu::always_inline]] inline
// The calls a scan makes once per token start on a cache line of their own,
// so that where the rest of the library's code happens to put them does not
// move their speed (up to 4 % between builds of the same code otherwise).
#define KORVAN_HOT_ENTRY [[gnu::aligned(64)]]

bool IsLineEnd(short ch)
{
    return ch == '\n' || ch == -1;
}

// The stream named by a handle when it is scanned in pull mode (and not
// inside its own character function or reader); otherwise null with
// lexerror 7.
LEXSTREAM* PullStream(short handle)
{
    LEXSTREAM* st = LexStreamOf(handle);
    if (st == nullptr || st->Kind >= kByCallStream) {
        lexerror = 7;
        return nullptr;
    }
    return st;
}

// Line-start test at position p: the stream's first character, or one
// after a newline or an end marker.
KORVAN_INLINE bool LineStartAt(const LEXSTREAM* st, size_t p)
{
    return (p == 0 && st->Base == 0) || (p > 0 && (st->Bytes[p - 1] == '\n' || LexIsMark(st, p - 1)));
}

// ScanWith's result in its Quick form for a token the dense run cannot
// settle alone.
constexpr short kNotAlone = -4;

// Longest-match scan from position p into `rec`, reading the table through
// its dense rows (Dense) or through the lookup. Returns the token number,
// -1 when the character at p is the end of input, 0 when no token matches at
// p, or -3 when a refill fails; on 0 and -3 `rec` is left as it was. The
// token's text is not copied: the text calls copy it when asked, LexScan
// points at the bytes. Quick (with Dense) is the scan without the general
// step, small enough to sit inside the calls that use it: where the run
// stops short of a transition that fails (the end of the buffer, an end
// marker, an anchored state) it gives kNotAlone with nothing changed, and
// the caller scans again the general way. `firstStep` (with Dense) is the
// step from the start state on the byte at p when the token before found
// it (its NextStep), 0 when not known.
template <bool Dense, bool Wide, bool Quick = false>
KORVAN_INLINE short ScanWith(LEXSTREAM* st, size_t p, LEXTOKEN* rec, const LEXOBJECT* object, const LexDenseView& dense,
                             intptr_t firstStep = 0)
{
    const void* rows = LexRowsOf<Wide>(object);  // a 16-bit table's nodes or a wide table's words
    int lineStart = -1;  // the line-start test at p, made when an anchor needs it
    LexState state = object->FirstLex;
    short best = 0;
    size_t last = p;
    bool endOfInput = false;
    const unsigned char* bytes = st->Bytes;
    size_t end = st->EndPointer;
    // Bytes up to `limit` are plain bytes: the run below need not look for
    // end markers.
    size_t limit = std::min(end, LexNextMark(st, p));
    size_t i = p;
    int32_t nextStep = 0;
    for (;; ++i) {
        if constexpr (Dense && !Quick) {
            // A function stream adds one character per refill. Where it holds
            // no more than one past i, the steps of the characters are taken
            // here, one call of the function for each character the token
            // goes on to, rather than a round of the run each; the run below
            // takes what stops them (a step that ends the token or needs the
            // general step, or an end marker), as it would after a round of
            // one byte. (A round of one byte finds no next step: that takes
            // a step that ends a round of more.)
            if (st->Kind == kFunctionStream && i + 1 >= end) {
                const LexRun& run = dense.run;
                intptr_t off = run.offset[state];
                // One character (or end) more at i == end: false where the
                // refill failed; `added` false where it added nothing.
                bool added = true;
                auto refill = [&] {
                    const int got = LexRefillFunction(st);
                    bytes = st->Bytes;
                    end = st->EndPointer;
                    // A character adds no end marker: none lies at or past it.
                    limit = got > 0 ? end : std::min(end, LexNextMark(st, i));
                    added = i != end;
                    return got >= 0;
                };
                if (i == end && !refill())
                    return -3;
                while (added && i < limit) {
                    const intptr_t next = run.step[off + run.byteClass[bytes[i]]];
                    if (next <= 0)
                        break;
                    off = next;
                    if (off >= run.acceptFrom) {
                        best = run.token[off >> run.shift];
                        last = i;
                    }
                    if (++i == end && !refill())
                        return -3;
                }
                state = run.state[off >> run.shift];
                if (!added) {  // the refill added nothing: the input has ended here
                    endOfInput = true;
                    break;
                }
            }
        }
        if constexpr (Dense) {
            // The run of buffered bytes that the rows settle alone: a step is
            // a byte's class and one index. Anything else (the end of the
            // buffer, an end marker, an anchored state) goes to the general
            // step below. The loop does not track accepting states: a token
            // mostly ends in one, told by its offset at the end; only one
            // that went past its last accepting state (or goes on in the
            // general step) walks its bytes again for them.
            const LexRun& run = dense.run;
            const int32_t* step = run.step;
            const unsigned char* byteClass = run.byteClass;
            const size_t from = i;
            const intptr_t first = Quick ? st->QuickStart : run.offset[state];
            intptr_t off = first;
            intptr_t next = 1;
            if (firstStep != 0 && i == p && i < limit) {
                off = firstStep;
                ++i;
            }
            // Two steps a round, so that the state before the last step
            // needs no copy of its own.
            while (i < limit) {
                next = step[off + byteClass[bytes[i]]];
                if (next <= 0)
                    break;
                if (++i == limit) {
                    off = next;
                    break;
                }
                const intptr_t after = step[next + byteClass[bytes[i]]];
                if (after <= 0) {
                    off = next;
                    next = after;
                    break;
                }
                off = after;
                ++i;
            }
            const bool ends = next <= 0 && next != kRunGeneral;
            if constexpr (Quick) {
                if (!ends)
                    return kNotAlone;
            }
            if (ends && i != from && off >= run.acceptFrom) {
                best = run.token[off >> run.shift];
                last = i - 1;
                nextStep = static_cast<int32_t>(-next);  // 0 when the next byte starts no plain step
            } else {
                intptr_t o = first;
                for (size_t k = from; k < i; ++k) {
                    o = step[o + byteClass[bytes[k]]];
                    if (o >= run.acceptFrom) {
                        best = run.token[o >> run.shift];
                        last = k;
                    }
                }
            }
            state = run.state[off >> run.shift];
            if (ends)
                break;
        }
        if constexpr (Quick)
            return kNotAlone;
        if (i == end) {
            // (The scan has settled the quick state: Scan.)
            if (st->Kind == kFunctionStream ? LexRefillFunction(st) < 0 : !LexRefill(st))
                return -3;
            bytes = st->Bytes;
            end = st->EndPointer;
            limit = std::min(end, LexNextMark(st, i));
            if (i == end) {  // the refill added nothing: the input has ended here
                endOfInput = true;
                break;
            }
            if constexpr (Dense) {
                // Back to the run for the characters just added: the loop's
                // increment undoes the decrement (unsigned, so even at 0).
                --i;
                continue;
            }
        }
        if (i == limit) {  // an end marker
            endOfInput = true;
            break;
        }
        state = LexStepIn<Wide>(object, dense, state, static_cast<short>(bytes[i]));
        if (state == 0)
            break;
        const auto node = LexNodeIn<Wide>(rows, state);
        if (node.token() == 0)
            continue;
        if (node.left()) {
            if (lineStart < 0)
                lineStart = LineStartAt(st, p) ? 1 : 0;
            if (lineStart == 0)
                continue;
        }
        if (node.right()) {
            if (i + 1 == end) {
                if (!LexRefill(st))
                    return -3;
                bytes = st->Bytes;
                end = st->EndPointer;
                limit = std::min(end, LexNextMark(st, i));
            }
            if (!IsLineEnd(i + 1 < end ? LexCharAt(st, i + 1) : -1))
                continue;
        }
        best = static_cast<short>(node.token());
        last = i;
    }
    // An unfinished token that runs into the end of input is a position where
    // no token matches; only the end itself, right at p, is the end of input.
    if (best == 0 && !(endOfInput && i == p))
        return 0;
    size_t length = 1;
    if (best == 0) {
        best = -1;
        // An end that the refill did not store occupies no position, so the
        // scan after it starts at p again rather than past the buffered input.
        if (p == end)
            last = p - 1;
    } else {
        length = last - p + 1;
    }
    rec->Length = length;
    // A table with a walk keeps its next steps as walk rows, which only the
    // walk finds.
    if constexpr (Dense && !Quick)
        rec->NextStep = dense.run.walk.start == nullptr ? static_cast<uintptr_t>(nextStep) : 0;
    else
        rec->NextStep = static_cast<uintptr_t>(nextStep);
    rec->TextReady = false;
    rec->Token = best;
    rec->TokenStart = p;
    rec->TokenAfter = last + 1;
    rec->Valid = true;
    return best;
}

// The object that scans a stream, with its dense rows remembered in the
// stream after the first lookup; null when the memory for the rows is not
// there.
[[gnu::noinline]] const LEXOBJECT* LookUpTables(LEXSTREAM* st)
{
    const LEXOBJECT* object = LexStreamObject(st);
    // A by-call stream reads the rows but never the pull scan's run.
    if (!LexDenseFor(st->ObjectIndex, object, &st->TableRows, st->Kind != kByCallStream))
        return nullptr;
    st->Table = object;
    // Steps found with another table name its states.
    st->This->NextStep = 0;
    st->Next->NextStep = 0;
    st->QuickAdvance = kQuickNone;
    LexQuickOff(st);
    // A function stream holds no more than the character after the current
    // token, where the quick step always stops short: its tokens go the
    // general way at once, and it gets no quick step.
    if (st->Kind < kFunctionStream && st->TableRows.states != 0 && !LexIsWide(object)) {
        st->QuickStart = st->TableRows.run.offset[object->FirstLex];
        st->QuickAdvance = st->TableRows.run.walk.start != nullptr ? kQuickWalk : kQuickRun;
    }
    return object;
}

KORVAN_INLINE const LEXOBJECT* TablesOf(LEXSTREAM* st)
{
    return st->Table != nullptr ? st->Table : LookUpTables(st);
}

KORVAN_INLINE short Scan(LEXSTREAM* st, size_t p, LEXTOKEN* rec)
{
    LexQuickOff(st);  // a record is scanned the general way
    const LEXOBJECT* object = TablesOf(st);
    if (object == nullptr) {
        lexerror = 1;
        return -3;
    }
    const LexDenseView& dense = st->TableRows;
    // The format is decided here once per token, not at every character.
    if (LexIsWide(object))
        return dense.states != 0 ? ScanWith<true, true>(st, p, rec, object, dense)
                                 : ScanWith<false, true>(st, p, rec, object, dense);
    return dense.states != 0 ? ScanWith<true, false>(st, p, rec, object, dense)
                             : ScanWith<false, false>(st, p, rec, object, dense);
}

// The quick scan of a stream whose table is narrow and has dense rows
// (TablesOf has run), the classic calls' common case.
KORVAN_INLINE short ScanNarrow(LEXSTREAM* st, size_t p, LEXTOKEN* rec, intptr_t firstStep)
{
    return ScanWith<true, false, true>(st, p, rec, st->Table, st->TableRows, firstStep);
}

// Fills `rec` with the end of input at p, where an end marker is buffered:
// the record the scan fills there.
KORVAN_INLINE void EndRecord(LEXTOKEN* rec, size_t p)
{
    rec->Length = 1;
    rec->NextStep = 0;
    rec->TextReady = false;
    rec->Token = -1;
    rec->TokenStart = p;
    rec->TokenAfter = p + 1;
    rec->Valid = true;
}

// Scan, but where the tables have been looked up and an end marker is
// buffered at p, the end of input without a scan.
KORVAN_INLINE short ScanOrEnd(LEXSTREAM* st, size_t p, LEXTOKEN* rec)
{
    if (st->MarkCount != 0 && st->Table != nullptr && LexIsMark(st, p)) {
        LexQuickOff(st);
        EndRecord(rec, p);
        return -1;
    }
    return Scan(st, p, rec);
}

KORVAN_INLINE short ScanThis(LEXSTREAM* st)
{
    if (st->This->Valid)
        return st->This->Token;
    st->This->Valid = false;
    st->Next->Valid = false;
    return Scan(st, st->StartPointer, st->This);
}

short ScanNext(LEXSTREAM* st)
{
    if (!st->This->Valid) {
        short r = ScanThis(st);
        if (r == -3 || r == 0)
            return r;
    } else if (st->This->Token == 0) {
        return 0;
    }
    if (st->Next->Valid)
        return st->Next->Token;
    return Scan(st, st->This->TokenAfter, st->Next);
}

// The terminated text of a scanned token record (not 0), copied from the
// stream's bytes the first time it is asked for; null (lexerror 1) when the
// text buffer cannot grow. Push mode fills its texts itself.
[[gnu::noinline]] char* CopyText(LEXSTREAM* st, LEXTOKEN* rec)
{
    if (!LexReserveText(st, rec, rec->Length + 1)) {
        lexerror = 1;
        return nullptr;
    }
    if (rec->Token == -1) {
        rec->Text[0] = static_cast<char>(0xFF);  // low byte of the end marker
    } else {
        std::memcpy(rec->Text, st->Bytes + rec->TokenStart, rec->Length);
    }
    rec->Text[rec->Length] = '\0';
    rec->TextReady = true;
    return rec->Text;
}

// The text of a token record (not 0, not the end) shorter than 16 bytes:
// most tokens are. One fixed 16-byte copy into its text buffer, which holds
// kFirstText at least (the bytes after the token are the buffer's, held or
// not, or its slack, never used), and the terminator. `length` is the
// record's Length, read once by the caller's test: the copy could store
// over the record as far as the compiler knows, which would read it again.
KORVAN_INLINE char* ShortText(const LEXSTREAM* st, LEXTOKEN* rec, size_t length)
{
    char* text = rec->Text;
    std::memcpy(text, st->Bytes + rec->TokenStart, 16);  // within Bytes' slack
    text[length] = '\0';
    rec->TextReady = true;
    return text;
}

KORVAN_INLINE char* TextOf(LEXSTREAM* st, LEXTOKEN* rec)
{
    if (rec->TextReady)
        return rec->Text;
    if (const size_t length = rec->Length; length < 16 && rec->Token != -1)
        return ShortText(st, rec, length);
    return CopyText(st, rec);
}

// Moves a source's line start past the next newline it holds (to its end
// when it holds none), for a newline the stream has consumed.
KORVAN_INLINE void NextSourceLine(LEXFILE* source)
{
    // A source that has read nothing yet has no buffer at all.
    size_t q = source->LinePointer;
    const void* lineEnd = q < source->EndPointer ? std::memchr(source->Buffer + q, '\n', source->EndPointer - q) : nullptr;
    source->LinePointer = lineEnd != nullptr
                              ? static_cast<size_t>(static_cast<const unsigned char*>(lineEnd) - source->Buffer) + 1
                              : source->EndPointer;
    source->LineCut = SIZE_MAX;
}

// NextSourceLine `count` times, out of line: the callers' common case needs
// none of it.
[[gnu::noinline]] void NextSourceLines(LEXFILE* source, long count)
{
    for (long k = 0; k < count; ++k)
        NextSourceLine(source);
}

// Moves the line start of the stream's source past `count` newlines the
// stream has consumed, the last of them right before Bytes position
// `lineStart`, before the stream's own line start moves. `end` is where the
// bytes of the source end in Bytes (its end marker, or EndPointer): a source
// whose line start lines up with the stream's has its line start moved in
// one step; otherwise it is walked newline by newline.
KORVAN_INLINE void MoveSourceLines(const LEXSTREAM* st, LEXFILE* source, long count, size_t lineStart, size_t end)
{
    // Position x of Bytes is byte x + delta of the source (modulo the word
    // size), when the source's bytes came in one piece up to `end`.
    const size_t delta = source->CurPointer - end;
    const size_t mapped = lineStart + delta;
    if (source->LinePointer + st->Base == st->LineStart + delta && mapped - 1 < source->EndPointer &&
        source->Buffer[mapped - 1] == '\n') {
        source->LinePointer = mapped;
    } else {
        NextSourceLines(source, count);
    }
    source->LineCut = SIZE_MAX;
}

// Moves the line starts of the stream and of its source past `count`
// newlines (at least one) the stream has consumed, the last of them right
// before Bytes position `lineStart`; `end` as MoveSourceLines takes it.
KORVAN_INLINE void MoveLines(LEXSTREAM* st, long count, size_t lineStart, size_t end)
{
    if (LEXFILE* source = st->Source; source != nullptr)
        MoveSourceLines(st, source, count, lineStart, end);
    st->LineNumber += count;
    st->LineStart = st->Base + lineStart;
    ++st->LineSerial;
}

// The newlines of Bytes [from, to): how many, and in *after the position
// right after the last of them (untouched when there are none).
size_t NewlinesIn(const unsigned char* bytes, size_t from, size_t to, size_t* after)
{
    const void* last = from < to ? memrchr(bytes + from, '\n', to - from) : nullptr;
    if (last == nullptr)
        return 0;
    const size_t lastAt = static_cast<size_t>(static_cast<const unsigned char*>(last) - bytes);
    *after = lastAt + 1;
    // Sixteen bytes to a step: each lane counts its newlines (a comparison
    // gives -1 where it holds), summed before a lane can overflow.
    using Lanes = unsigned char __attribute__((vector_size(16)));
    size_t count = 1, k = from;
    while (lastAt - k >= 16) {
        // The steps of this round counted first, so the loop tests one bound.
        const size_t stop = k + std::min<size_t>(255, (lastAt - k) / 16) * 16;
        Lanes sum{};
        for (; k != stop; k += 16) {
            Lanes v;
            std::memcpy(&v, bytes + k, 16);
            sum -= reinterpret_cast<Lanes>(v == '\n');
        }
        for (int lane = 0; lane < 16; ++lane)
            count += sum[lane];
    }
    for (; k < lastAt; ++k)
        count += bytes[k] == '\n';
    return count;
}

// Owes the lines of the token being left (the classic calls count them
// when the line state is next read, LexSettleLines) and consumes it: the
// source's consumption point moves past it when the stream next settles
// (LexSyncSource). A token that does not follow the bytes owed so far
// settles them first: what lies between was consumed without a count.
KORVAN_INLINE void OweLines(LEXSTREAM* st, size_t tokenStart, size_t tokenAfter)
{
    if (st->LinesTo != tokenStart) [[unlikely]] {
        LexSettleLines(st);
        st->LinesFrom = tokenStart;
    }
    st->LinesTo = tokenAfter;
}

KORVAN_INLINE void AccountLines(LEXSTREAM* st, const LEXTOKEN& token)
{
    OweLines(st, token.TokenStart, token.TokenAfter);
    st->SourceLag += token.TokenAfter - token.TokenStart;
}

// Drops the characters before position `keep` from the front of Bytes,
// keeping the character before (for the line-start test). The line's start
// may go: the column counts from LineStart, which compaction does not move.
[[gnu::noinline]] void DropBefore(LEXSTREAM* st, size_t keep)
{
    LexSettleLines(st);  // the bytes owed may go
    size_t d = keep - 1;
    std::memmove(st->Bytes, st->Bytes + d, st->EndPointer - d);
    size_t kept = 0;
    for (size_t k = 0; k < st->MarkCount; ++k)
        if (st->Marks[k] >= d)
            st->Marks[kept++] = st->Marks[k] - d;
    st->MarkCount = kept;
    st->Base += d;
    st->NoteLimit = 0;  // LexScan's note counts positions in Bytes
    st->StartPointer -= d;
    st->EndPointer -= d;
    st->QuickFrom -= d;  // settled above: StartPointer's, while the inline step runs
    // The walk's sentinel after the bytes held, where AdvanceToken's inline
    // step expects it (the move left a byte of the input there).
    st->Bytes[st->EndPointer] = kWalkSentinel;
    st->This->TokenStart -= d;
    st->This->TokenAfter -= d;
    st->Next->TokenStart -= d;
    st->Next->TokenAfter -= d;
    // Nothing is owed now; a token stepped past next that starts elsewhere
    // starts a new range.
    st->LinesTo = st->LinesTo >= d ? st->LinesTo - d : SIZE_MAX;
    st->LinesFrom = st->LinesTo;
}

// Compacts Bytes once the characters before position `keep` (no later than
// the current position and the current token) fill more than half of it.
// Moving at most half the buffer each time, a long line is never moved once
// per refill.
KORVAN_INLINE void CompactBefore(LEXSTREAM* st, size_t keep)
{
    if (keep > st->CompactFrom && keep != 0)
        DropBefore(st, keep);
}

// Compaction that keeps the current position and the current token too.
KORVAN_INLINE void CompactBytes(LEXSTREAM* st, size_t keep)
{
    keep = std::min(keep, st->StartPointer);
    if (st->This->Valid && st->This->TokenStart < keep)
        keep = st->This->TokenStart;
    CompactBefore(st, keep);
}

// Leaves the current token (scanned and not 0) the way AdvanceToken does,
// without scanning the token after it: an ended nested file is closed and
// its parent resumes, the lines of the token are counted, and the stream
// stands right after it with no token scanned (the look-ahead, when the
// classic calls scanned one, becomes the current token). At the end of the
// outermost file the stream stays at its end. `keep`: a position whose
// bytes compaction must keep as well (SIZE_MAX: none). NoLines: no lines
// are owed and the token holds no newline (an end marker's), so that its
// lines need no count.
template <bool NoLines = false>
KORVAN_INLINE void StepPast(LEXSTREAM* st, size_t keep)
{
    LexQuickOff(st);
    if (st->This->Token == -1 && st->Kind == kFileStream) {
        if (st->CurrentFile == 0)
            return;
        LexSyncSource(st);  // what was consumed belongs to the file that ends
        LexSettleLines(st);
        size_t parent = LexFileAt(st->CurrentFile)->Parent;
        LexReleaseFile(st->CurrentFile);
        st->CurrentFile = parent;
        st->Source = parent != 0 ? LexFileAt(parent) : nullptr;
        ++st->LineSerial;
        if (parent == 0)
            return;
        st->LineNumber = st->Source->SavedLine;
    }
    if constexpr (NoLines) {
        st->SourceLag += st->This->TokenAfter - st->This->TokenStart;
        st->LinesFrom = st->LinesTo = st->This->TokenAfter;
    } else {
        AccountLines(st, *st->This);
        LexSettleLines(st);  // LexScan reads the line state after every token
    }
    std::swap(st->This, st->Next);
    st->Next->Valid = false;
    st->StartPointer = st->Next->TokenAfter;
    if (st->This->Valid) {
        st->StartPointer = st->This->TokenStart;
    } else {
        st->This->TokenStart = st->StartPointer;
        st->This->TokenAfter = st->StartPointer + 1;
    }
    CompactBytes(st, keep);
}

// The column of position `at` in its line, as LexLineInfo counts it (0 for
// the token a file was pushed after, which stands before the nested file's
// first line).
KORVAN_INLINE size_t ColumnOf(const LEXSTREAM* st, size_t at)
{
    return st->Base + at >= st->LineStart ? st->Base + at - st->LineStart : 0;
}

KORVAN_INLINE bool Skipped(const LEXSTREAM* st, short token)
{
    size_t t = static_cast<unsigned short>(token);
    return t / 8 < st->SkipBytes && (st->Skip[t / 8] >> (t % 8) & 1) != 0;
}

// Counts the newlines among the bytes [from, to) that the stream has just
// consumed and moves the line starts of the stream and of its source past
// the last of them, as the classic calls' line count does. `end` is where the
// bytes of the stream's current source end in Bytes (its end marker, or
// EndPointer): a source whose line start lines up with the stream's has its
// line start moved in one step; otherwise it is walked newline by newline.
void AccountRange(LEXSTREAM* st, size_t from, size_t to, size_t end)
{
    size_t lineStart = 0;
    if (const size_t count = NewlinesIn(st->Bytes, from, to, &lineStart); count != 0)
        MoveLines(st, static_cast<long>(count), lineStart, end);
}

// Makes LexScan's note of the line at position `at` of Bytes, where the
// stream now stands; `clear`: the next newline from there (or the end of
// the buffered bytes). No note is made where the position lies before the
// line start (the token a file was pushed after, whose column is 0).
KORVAN_INLINE void NoteLine(LEXSTREAM* st, size_t at, size_t clear)
{
    st->NoteLimit = 0;
    if (st->Base + at < st->LineStart)
        return;
    st->NoteLimit = std::min(clear, st->CompactFrom);
    st->NoteSerial = st->LineSerial;
    st->NoteLine = static_cast<size_t>(st->LineNumber) + 1;
    st->NoteLineStart = st->LineStart - st->Base;
}

// Where a LexScan run may go: the bytes of the current source from the
// stream's position up to its end marker, or all there are.
KORVAN_INLINE size_t RunLimit(const LEXSTREAM* st)
{
    return st->MarkCount == 0 ? st->EndPointer : std::min(st->EndPointer, LexNextMark(st, st->StartPointer));
}

// Sets LexScan's shortcut (ScanAt) where the next LexScan may start its
// run with no other test, and clears it otherwise: the run's token list is
// current (which also means the stream is pulled, its table looked up with
// a walk, and not inside its own source's function), no token is scanned,
// no end marker is buffered from the stream's position on but as the last
// of the buffered bytes (where an input ends: its byte is the sentinel, so
// the walk stops there as it stops after the buffered bytes, and the run
// takes its limit from RunLimit), no lines are owed and the note is
// current. (Marks that all lie behind the position keep it cleared too:
// the general way runs until they are dropped.) The sentinel is stored
// after the buffered bytes (in the slack that follows BytesSize) here,
// once, rather than by every run.
[[gnu::noinline]] void LexArmScan(LEXSTREAM* st)
{
    LexDisarmScan(st);
    if (st->ScanTokens == nullptr || st->Kind >= kByCallStream || st->This->Valid ||
        st->LinesFrom != st->LinesTo || st->NoteSerial != st->LineSerial || st->TableRows.run.startOffset == 0 ||
        st->Bytes == nullptr || (st->MarkCount != 0 && LexNextMark(st, st->StartPointer) != st->EndPointer - 1))
        return;
    unsigned char* const bytes = st->Bytes;
    bytes[st->EndPointer] = kWalkSentinel;
    // The first step's row, which the shortcut starts from; none where no
    // token starts with the byte, its step is the general scan's or the
    // bytes end there, and the general scan takes that token.
    const LexWalk& walk = st->TableRows.run.walk;
    const uintptr_t first = walk.start[walk.byteClass[bytes[st->StartPointer]]];
    if (first >= kWalkLimit)
        return;
    st->ScanRow = reinterpret_cast<const uintptr_t*>(first);
    // The byte after is buffered or the sentinel: the first one is not.
    st->ScanStep = st->ScanRow[walk.byteClass[bytes[st->StartPointer + 1]]];
    st->ScanFrom = bytes + st->StartPointer;
    st->NoteEnd = bytes + st->NoteLimit;
    st->NoteLineAt = reinterpret_cast<uintptr_t>(bytes) + st->NoteLineStart;
    st->ScanLines = 0;
    st->NewlineBits = 0;
    st->NewlineLast = 0;
    st->ScanAt = st->ScanFrom;
}

// The first newline of Bytes [from, end), null when there is none. The
// note's newline is where the search usually starts: found without a call.
KORVAN_INLINE const unsigned char* NewlineIn(const unsigned char* bytes, size_t from, size_t end)
{
    if (from >= end)
        return nullptr;
    if (bytes[from] == '\n')
        return bytes + from;
    return static_cast<const unsigned char*>(std::memchr(bytes + from + 1, '\n', end - from - 1));
}

// Where the bytes from the stream's position on are known to hold no
// newline, by LexScan's note (the position itself when there is no note).
KORVAN_INLINE size_t NoteClear(const LEXSTREAM* st)
{
    return st->NoteSerial == st->LineSerial ? st->NoteLimit : 0;
}

// The first byte from c on that does not keep a looping state: the first
// eight looked at one by one (most runs are short: a single blank between
// two tokens, an identifier), the rest in blocks.
KORVAN_INLINE const unsigned char* KeepStateAt(const unsigned char* keep, const unsigned char* c)
{
    const unsigned char* stop = nullptr;
    if ([&]<size_t... K>(std::index_sequence<K...>) {
            return ((keep[c[K]] == 0 ? (stop = c + K, true) : false) || ...);
        }(std::make_index_sequence<8>()))
        return stop;
    return c + LexKeepBlocks(keep, c, 8);
}

// KeepStateAt by position in `bytes`, the first four one by one, then in
// blocks; without Blocks byte by byte all the way, four a round, as the
// classic calls' walks skip: their inline step (AdvanceToken's) has no
// register to spare for the blocks (it would save two on every call), and
// the step it leaves the rest to (WalkNarrow) meets too few long runs for
// the blocks to pay.
template <bool Blocks = true>
KORVAN_INLINE size_t KeepState(const unsigned char* keep, const unsigned char* bytes, size_t i)
{
    for (;; i += 4) {
        if (keep[bytes[i]] == 0)
            return i;
        if (keep[bytes[i + 1]] == 0)
            return i + 1;
        if (keep[bytes[i + 2]] == 0)
            return i + 2;
        if (keep[bytes[i + 3]] == 0)
            return i + 3;
        if constexpr (Blocks)
            return LexKeepBlocks(keep, bytes, i + 4);
    }
}

// `p` itself, as a value the compiler cannot see through: what is read
// through it after this is read again, not kept in a register from before.
template <class T>
KORVAN_INLINE T* Reread(T* p)
{
    asm("" : "+r"(p));
    return p;
}

// Where the classic calls' walk stands: at byte i in `row`.
struct WalkAt {
    const uintptr_t* row;
    size_t i;
};

// The start of the walk of the token at p: the start state's row at p, or,
// when the token before found it (`firstRow`, not 0) and p is below the
// limit, the row of the first step at p + 1.
KORVAN_INLINE WalkAt WalkStart(const LexWalk& walk, size_t p, size_t limit, uintptr_t firstRow)
{
    if (firstRow != 0 && p < limit)
        return {reinterpret_cast<const uintptr_t*>(firstRow), p + 1};
    return {walk.start, p};
}

// The plain steps from `at` on (byteClass and plainEnd are the walk's): the
// first entry that is none, with `at` the state and byte it belongs to.
KORVAN_INLINE uintptr_t PlainSteps(const unsigned char* byteClass, uintptr_t plainEnd, const unsigned char* bytes,
                                   WalkAt& at)
{
    // Two steps a round, so that the row before the last step needs no copy
    // of its own.
    const uintptr_t* row = at.row;
    size_t i = at.i;
    uintptr_t next = row[byteClass[bytes[i]]];
    while (next < plainEnd) {
        const auto* const between = reinterpret_cast<const uintptr_t*>(next);
        next = between[byteClass[bytes[i + 1]]];
        if (next >= plainEnd) {
            at = {between, i + 1};
            return next;
        }
        row = reinterpret_cast<const uintptr_t*>(next);
        i += 2;
        next = row[byteClass[bytes[i]]];
    }
    at = {row, i};
    return next;
}

// PlainSteps for a loop that keeps the row and the position apart.
KORVAN_INLINE uintptr_t PlainWalkFrom(const LexWalk& walk, const unsigned char* bytes, const uintptr_t*& row, size_t& i)
{
    WalkAt at{row, i};
    const uintptr_t next = PlainSteps(walk.byteClass, walk.plainEnd, bytes, at);
    row = at.row;
    i = at.i;
    return next;
}

// The record of the token the walk settled at [p, i) in the accepting
// `row`, `next` being the entry it stopped at (the next token's first step
// joined to kWalkNext, or 0 for none); returns its token. The row's token
// word is the record's first word as it is stored.
KORVAN_INLINE short WalkToken(LEXTOKEN* rec, size_t p, size_t i, const uintptr_t* row, uintptr_t next)
{
    const uintptr_t word = row[-1];
    const auto t = static_cast<short>(word);
    rec->Length = i - p;
    rec->NextStep = next & ~kWalkNext;
    if constexpr (kTokenWord) {
        const auto first = static_cast<uint32_t>(word);
        std::memcpy(rec, &first, sizeof first);
    } else {
        LexSetMatched(rec, t);
    }
    rec->TokenStart = p;
    rec->TokenAfter = i;
    return t;
}

// The classic calls' quick scan from p over the walk's rows (LexWalk): the
// token at p into `rec`, as ScanWith gives it, when the walk settles it
// alone: it ends on a byte without a transition (or an end marker) in an
// accepting state, or went past its last accepting state and backs up to
// it. Anything else (the end of the buffered bytes, found by the sentinel
// stored there, an anchored state, no match at p) gives kNotAlone with
// nothing changed. `firstRow` is
// the token before's NextStep (the row of the first step from p), 0 when
// not known.
KORVAN_INLINE short WalkNarrow(LEXSTREAM* st, size_t p, LEXTOKEN* rec, uintptr_t firstRow)
{
    const LexWalk& walk = st->TableRows.run.walk;
    const unsigned char* const byteClass = walk.byteClass;
    unsigned char* const bytes = st->Bytes;
    const size_t limit = st->MarkCount == 0 ? st->EndPointer : std::min(st->EndPointer, LexNextMark(st, p));
    // The byte at the limit is an end marker's, which is the sentinel, or
    // the first past the buffered bytes, in the room that follows them.
    bytes[limit] = kWalkSentinel;
    const uintptr_t plainEnd = walk.plainEnd;
    WalkAt at = WalkStart(walk, p, limit, firstRow);
    const uintptr_t*& row = at.row;
    size_t& i = at.i;
    uintptr_t next;
    for (;;) {
        next = PlainSteps(byteClass, plainEnd, bytes, at);
        if (static_cast<intptr_t>(next) < 0)
            break;  // the next token's first step
        // The bytes that keep a looping state where it is are passed over
        // without a step each.
        auto keepFrom = [&](size_t k) {
            row = reinterpret_cast<const uintptr_t*>(next);
            return KeepState<false>(reinterpret_cast<const unsigned char*>(row - 1) - 256, bytes, k);
        };
        if (next - walk.loopFrom < walk.loopSpan) {
            i = keepFrom(i + 1);
            continue;
        }
        if (next == kWalkLimit && i == limit) {
            // The end of the buffered bytes is the general scan's (a
            // refill); an end marker is no transition for any state the
            // walk reaches, so the token ends before it.
            if (limit == st->EndPointer)
                return kNotAlone;
        } else if (next == kWalkLimit) {
            // The sentinel's byte in the input: its own entry.
            next = row[walk.sentinelColumn];
            if (next < plainEnd) {
                row = reinterpret_cast<const uintptr_t*>(next);
                ++i;
                continue;
            }
            if (static_cast<intptr_t>(next) < 0)
                break;
            if (next - walk.loopFrom < walk.loopSpan) {
                i = keepFrom(i + 1);
                continue;
            }
        }
        if (next == kWalkGeneral)
            return kNotAlone;
        next = 0;  // no transition
        if (reinterpret_cast<uintptr_t>(row) - walk.acceptFrom >= walk.acceptSpan) {
            // Past the last accepting state: back to it.
            const uintptr_t* o = walk.start;
            const uintptr_t* best = nullptr;
            size_t bestEnd = p;
            for (size_t k = p; k < i; ++k) {
                uintptr_t e = o[byteClass[bytes[k]]];
                o = reinterpret_cast<const uintptr_t*>(e == kWalkLimit ? o[walk.sentinelColumn] : e);
                if (reinterpret_cast<uintptr_t>(o) - walk.acceptFrom < walk.acceptSpan) {
                    best = o;
                    bestEnd = k + 1;
                }
            }
            if (best == nullptr)
                return kNotAlone;
            row = best;
            i = bestEnd;
        }
        break;
    }
    return WalkToken(rec, p, i, row, next);
}

// The newlines of Bytes [first, i) for ReturnNoted, where `first` holds one:
// how many, how many of them lie before p, the last one and the last before
// p, and the first newline from i on (null when none is buffered).
struct RunNewlines {
    long count, before;
    size_t last, lastBefore;
    const unsigned char* next;
};

[[gnu::noinline]] RunNewlines CountRunNewlines(const unsigned char* bytes, size_t first, size_t p, size_t i, size_t end)
{
    RunNewlines n{0, 0, 0, 0, bytes + first};
    do {
        ++n.count;
        n.last = static_cast<size_t>(n.next - bytes);
        n.before = n.last < p ? n.count : n.before;
        n.lastBefore = n.last < p ? n.last : n.lastBefore;
        n.next = NewlineIn(bytes, n.last + 1, end);
    } while (n.next != nullptr && n.next < bytes + i);
    return n;
}

// RunReturns for a token the note does not cover: the newlines among the
// bytes from `begin` (skipped) through the token at [p, i) that the note
// does not show to hold none are counted, those before p giving the
// token's own line and column, and the lines of the stream and its source
// move past all of them at once. One search per newline: the search that
// finds none more before i finds the next note's newline. Then the
// source's consumption (settled with the classic calls' at the next
// refill), compaction, the span and the new note.
[[gnu::noinline]] short ReturnNoted(LEXSTREAM* st, LEXSPAN* span, short t, size_t begin, size_t p, size_t i)
{
    const unsigned char* bytes = st->Bytes;
    const size_t end = st->EndPointer;
    const unsigned char* nl = NewlineIn(bytes, std::max(begin, std::min(NoteClear(st), i)), end);
    if (nl == nullptr || nl >= bytes + i) {
        span->Line = static_cast<size_t>(st->LineNumber) + 1;
        span->Column = ColumnOf(st, p);
    } else {
        // Mostly one newline: the line end before the token's blanks.
        const size_t first = static_cast<size_t>(nl - bytes);
        RunNewlines n{1, first < p ? 1 : 0, first, first, NewlineIn(bytes, first + 1, end)};
        if (n.next != nullptr && n.next < bytes + i)
            n = CountRunNewlines(bytes, first, p, i, end);
        nl = n.next;
        span->Line = static_cast<size_t>(st->LineNumber + n.before) + 1;
        span->Column = n.before != 0 ? p - (n.lastBefore + 1) : ColumnOf(st, p);
        MoveLines(st, n.count, n.last + 1, RunLimit(st));
    }
    const size_t clear = nl != nullptr ? static_cast<size_t>(nl - bytes) : end;
    st->SourceLag += i - begin;
    st->StartPointer = i;
    CompactBefore(st, p);
    const size_t dropped = i - st->StartPointer;
    span->Token = t;
    span->Length = i - p;
    span->Text = reinterpret_cast<const char*>(st->Bytes + (p - dropped));
    NoteLine(st, st->StartPointer, clear - dropped);
    LexArmScan(st);  // the bytes may have moved: checked again
    return t;
}

// The newlines among the 64 bytes from `at`, bit k for at[k]: four blocks
// of 16 compared at once, or eight words of 8 where there is no SSE2 (each
// byte that equals the newline found without a carry between bytes).
KORVAN_INLINE uint64_t NewlineBits(const unsigned char* at)
{
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    auto block = [&](size_t k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k));
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline))));
    };
    return block(0) | block(16) << 16 | block(32) << 32 | block(48) << 48;
#else
    constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
    uint64_t bits = 0;
    for (size_t k = 0; k < 64; k += 8) {
        uint64_t w;
        std::memcpy(&w, at + k, 8);
        w ^= 0x0a0a0a0a0a0a0a0aull;
        // The high bit of each byte that is now 0, and of no other; the
        // product gathers the eight into its top byte.
        const uint64_t zero = ~(((w & low7) + low7) | w | low7);
        bits |= (((zero >> 7) * 0x0102040810204080ull) >> 56) << k;
    }
    return bits;
#endif
}

// The first newline of Bytes [from, end), null when there is none: the
// next 64 bytes looked at inline (lines of source text are mostly
// shorter), all four blocks of 16 at once where they are buffered, with no
// test between them, else 16 to a step; then a search.
KORVAN_INLINE const unsigned char* NextNewline(const unsigned char* bytes, size_t from, size_t end)
{
    if (end - from >= 64) {
        if (const uint64_t m = NewlineBits(bytes + from); m != 0)
            return bytes + from + __builtin_ctzll(m);
        return static_cast<const unsigned char*>(std::memchr(bytes + from + 64, '\n', end - from - 64));
    }
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    for (size_t stop = std::min(end, from + 64); stop - from >= 16; from += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
        if (const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)); m != 0)
            return bytes + from + __builtin_ctz(static_cast<unsigned>(m));
    }
#endif
    return from < end ? static_cast<const unsigned char*>(std::memchr(bytes + from, '\n', end - from)) : nullptr;
}

// ReturnNoted's common case, the note's newline among the bytes from the
// call's start to the token's end, which lies where no compaction is due:
// the newlines from there to the token's end are counted, one search each,
// those before the token giving its line and column, and the search that
// finds none more before the end gives the next note's newline. The span,
// the lines and the new note are set, the stream's position and
// consumption left to the caller; false, with nothing changed, for
// everything else (ReturnNoted's).
KORVAN_INLINE bool NextLineNoted(LEXSTREAM* st, LEXSPAN* span, short t, size_t begin, size_t p, size_t i)
{
    unsigned char* const bytes = st->Bytes;
    const size_t at = st->NoteLimit;
    LEXFILE* const source = st->Source;
    if (st->NoteSerial != st->LineSerial || at < begin || at >= i || bytes[at] != '\n' || i > st->CompactFrom ||
        source == nullptr) [[unlikely]]
        return false;
    const size_t end = st->EndPointer;
    // The lines before the token, and all of them; where the last line of
    // each starts.
    size_t lineStart = at + 1, count = 1;
    size_t before = lineStart <= p ? 1 : 0;
    size_t tokenLineStart = before != 0 ? lineStart : st->NoteLineStart;
    const unsigned char* nl = NextNewline(bytes, lineStart, end);
    while (nl != nullptr && nl < bytes + i) [[unlikely]] {
        lineStart = static_cast<size_t>(nl - bytes) + 1;
        ++count;
        if (lineStart <= p) {
            before = count;
            tokenLineStart = lineStart;
        }
        nl = NextNewline(bytes, lineStart, end);
    }
    MoveSourceLines(st, source, static_cast<long>(count), lineStart, RunLimit(st));
    span->Token = t;
    span->Text = reinterpret_cast<const char*>(bytes + p);
    span->Length = i - p;
    span->Line = st->NoteLine + before;
    span->Column = p - tokenLineStart;
    const size_t line = st->NoteLine + count;
    st->LineNumber += static_cast<long>(count);
    st->LineStart = st->Base + lineStart;
    const size_t serial = st->LineSerial + 1;
    st->LineSerial = serial;
    // The new note: from i to the next newline, as NoteLine makes it.
    const size_t clear = nl != nullptr ? static_cast<size_t>(nl - bytes) : end;
    st->NoteLimit = std::min(clear, st->CompactFrom);
    st->NoteSerial = serial;
    st->NoteLine = line;
    st->NoteLineStart = lineStart;
    return true;
}

// NextLineNoted, then the stream moves past the token; ReturnNoted for
// everything else.
[[gnu::noinline]] short ReturnNextLine(LEXSTREAM* st, LEXSPAN* span, short t, size_t begin, size_t p, size_t i)
{
    if (!NextLineNoted(st, span, t, begin, p, i)) [[unlikely]]
        return ReturnNoted(st, span, t, begin, p, i);
    st->SourceLag += i - begin;
    st->StartPointer = i;
    return t;
}

// The end of a LexScan run that returns token t at [p, i), the bytes from
// `begin` (where the call started) to p having been skipped. Where the note
// shows that none of them holds a newline and that the buffer needs no
// compaction, the line and column are the note's and the rest is the span
// and the consumption.
// Armed: LexScan's shortcut was set, so the note is current.
template <bool Armed>
KORVAN_INLINE short RunReturns(LEXSTREAM* st, LEXSPAN* span, short t, size_t begin, size_t p, size_t i)
{
    if ((!Armed && st->NoteSerial != st->LineSerial) || i > st->NoteLimit)
        return ReturnNextLine(st, span, t, begin, p, i);
    span->Token = t;
    span->Text = reinterpret_cast<const char*>(st->Bytes + p);
    span->Length = i - p;
    span->Line = st->NoteLine;
    span->Column = p - st->NoteLineStart;
    st->SourceLag += i - begin;
    st->StartPointer = i;
    return t;
}

// The end of a LexScan run that stops before the token at p for the general
// scan, the bytes from `begin` to p skipped.
[[gnu::noinline]] void RunStops(LEXSTREAM* st, size_t begin, size_t p)
{
    // The bytes the note shows to hold no newline are not searched again.
    AccountRange(st, std::max(begin, std::min(NoteClear(st), p)), p, RunLimit(st));
    st->SourceLag += p - begin;
    st->StartPointer = p;
    CompactBefore(st, p);
}

// A LexScan run that reaches the end of the buffered bytes inside the token
// at p: the stream is left at p as the run leaves it where it stops (the
// bytes from `begin` skipped), and the bytes are refilled as the general
// scan refills them there. False when the refill fails (lexerror set), the
// stream then being where the general scan leaves it.
[[gnu::noinline]] bool RefillRun(LEXSTREAM* st, size_t begin, size_t p)
{
    RunStops(st, begin, p);
    return LexRefill(st);
}

short ScanGeneral(LEXSTREAM* st, LEXSPAN* span);

// The end of input where the stream stands, an end marker being buffered
// there and no token scanned: what the general scan gives and leaves. Its
// record is the one the scan fills for an end there, stepped past as the
// general scan steps past it (a nested file's end resumes the file it is
// nested in).
[[gnu::noinline]] short EndHere(LEXSTREAM* st, LEXSPAN* span)
{
    LexQuickOff(st);
    LexSettleLines(st);
    const size_t p = st->StartPointer;
    st->Next->Valid = false;
    EndRecord(st->This, p);
    span->Token = -1;
    span->Line = static_cast<size_t>(st->LineNumber) + 1;
    span->Column = ColumnOf(st, p);
    span->Text = "";
    span->Length = 0;
    StepPast<true>(st, SIZE_MAX);
    return -1;
}

// Whether an end marker is buffered right at the stream's position (no
// token scanned there), which is the end of input there.
KORVAN_INLINE bool AtBufferedEnd(const LEXSTREAM* st)
{
    return st->StartPointer < st->EndPointer && RunLimit(st) == st->StartPointer;
}

// LexScan's general way: its shortcut cleared while the general scan may
// move anything, and set again after it where its preconditions hold.
[[gnu::noinline]] short ScanAndArm(LEXSTREAM* st, LEXSPAN* span)
{
    if (st == nullptr)
        return ScanGeneral(st, span);
    LexDisarmScan(st);
    const short t = ScanGeneral(st, span);
    // A run's return that made a new note has set the shortcut already,
    // with nothing moved since.
    if (st->ScanAt == nullptr)
        LexArmScan(st);
    return t;
}

// RunStops, then LexScan's general way from there, for ArmedRunOn's run
// (LexScan's shortcut, cleared there, leaves to it with one jump), which
// sets the shortcut again afterwards.
[[gnu::noinline]] short StopAndScan(LEXSTREAM* st, LEXSPAN* span, size_t begin, size_t p)
{
    RunStops(st, begin, p);
    // Where the run stopped at the end of input (the skipped bytes after
    // the last token run up to it), the end is given at once.
    if (!st->This->Valid && AtBufferedEnd(st))
        return EndHere(st, span);
    return ScanGeneral(st, span);
}

// LexScan's run over the bytes already buffered: token after token from the
// start state, a step being a byte's class and one load from the state's row
// (LexWalk) and one test of the entry; the end of the bytes it may take is
// found by a sentinel after them, so it costs no test per byte. A token is
// settled here when its scan stops on a byte with no transition in a state
// that accepts (or, after a state that does not, an accepting one on the
// way back); everything else (the end of the buffered bytes or an end
// marker, an anchored state, no match) stops the run before that token,
// which the general scan then takes. Skipped tokens cost the run and one
// lookup in the stream's token list (`tokens`); their lines, the source's
// consumption and compaction are settled once, for the token returned or
// where the run stops. The run started at `begin` and may go up to
// `limit`; it goes on from the token at p, at byte i in `row`, whose entry
// for that byte is `next` (no plain step). Returns the token returned with
// the span filled; where the run stops, the stream then stands at the token
// the general scan takes, nothing scanned: Armed (LexScan's shortcut) goes
// on to LexScan's general way, otherwise the result is 0.
template <bool Armed>
KORVAN_INLINE short RunOn(LEXSTREAM* st, LEXSPAN* span, const short* const tokens, size_t begin, size_t limit, size_t p,
                          size_t i, const uintptr_t* row, uintptr_t next)
{
    const LexWalk& walk = st->TableRows.run.walk;
    const unsigned char* bytes = st->Bytes;
    // The note is known to be current while no refill has run.
    bool noted = Armed;
    // The entry of `row` for the byte at k, the sentinel's own where it is a
    // byte of the input.
    auto entryAt = [&](const uintptr_t* r, size_t k) {
        uintptr_t e = r[walk.byteClass[bytes[k]]];
        return e == kWalkLimit ? r[walk.sentinelColumn] : e;
    };
    // Every `continue` walks on from `row` at i.
    for (;; next = PlainWalkFrom(walk, bytes, row, i)) {
        if (static_cast<intptr_t>(next) >= 0) {
            if (next - walk.loopFrom < walk.loopSpan) {
                // A state with a self-loop: the bytes that keep it there are
                // passed over without a step each.
                row = reinterpret_cast<const uintptr_t*>(next);
                i = KeepState(reinterpret_cast<const unsigned char*>(row - 1) - 256, bytes, i + 1);
                continue;
            }
            if (next == kWalkLimit) {
                if (i == limit && i != st->EndPointer) {
                    // An end marker: no state goes on over it (the general
                    // scan's anchors are not the walk's), so the token ends
                    // before it as before a byte with no transition.
                    next = kWalkStop;
                } else if (i == limit) {
                    // The end of the buffered bytes inside a token of a
                    // file or string stream: refilled as the general scan
                    // would, and walked on from where the walk stands.
                    if (st->Kind > kFileStream)
                        break;
                    const size_t base = st->Base;
                    if (!RefillRun(st, begin, p))
                        return -3;
                    const size_t dropped = st->Base - base;  // by compaction before the refill
                    p -= dropped;
                    i -= dropped;
                    begin = p;
                    noted = false;
                    bytes = st->Bytes;
                    limit = RunLimit(st);
                    st->Bytes[limit] = kWalkSentinel;
                    continue;
                } else {
                    // The sentinel's byte in the input: its own entry.
                    next = row[walk.sentinelColumn];
                    if (next < walk.plainEnd) {
                        row = reinterpret_cast<const uintptr_t*>(next);
                        ++i;
                        continue;
                    }
                    if (next - walk.loopFrom < walk.loopSpan) {
                        row = reinterpret_cast<const uintptr_t*>(next);
                        i = KeepState(reinterpret_cast<const unsigned char*>(row - 1) - 256, bytes, i + 1);
                        continue;
                    }
                }
            }
            if (next == kWalkGeneral)
                break;
            if (reinterpret_cast<uintptr_t>(row) - walk.acceptFrom >= walk.acceptSpan) {
                // The scan went on past the last accepting state: back to it
                // (none, when it stopped at once, is for the general scan).
                const uintptr_t* o = walk.start;
                const uintptr_t* best = nullptr;
                size_t bestEnd = p;
                for (size_t k = p; k < i; ++k) {
                    o = reinterpret_cast<const uintptr_t*>(entryAt(o, k));
                    if (reinterpret_cast<uintptr_t>(o) - walk.acceptFrom < walk.acceptSpan) {
                        best = o;
                        bestEnd = k + 1;
                    }
                }
                if (best == nullptr)
                    break;
                row = best;
                i = bestEnd;
                next = kWalkStop;
            }
        }
        // The token ends at i in `row`, which accepts (an entry that holds
        // the next token's first step is only in an accepting row); the
        // stream's list gives 0 for a token it skips.
        const short t = tokens[static_cast<unsigned short>(row[-1])];
        if (t == 0) {
            // The next token starts at i; its first step is the entry's when
            // the entry holds one.
            p = i;
            if (static_cast<intptr_t>(next) < 0) {
                row = reinterpret_cast<const uintptr_t*>(next ^ kWalkNext);
                ++i;
            } else {
                row = walk.start;
            }
            continue;
        }
        if (Armed && noted)
            return RunReturns<true>(st, span, t, begin, p, i);
        return RunReturns<false>(st, span, t, begin, p, i);
    }
    if constexpr (Armed)
        return StopAndScan(st, span, begin, p);
    RunStops(st, begin, p);
    return 0;
}

// The run for the general scan: from the stream's position up to its end
// marker or the end of the buffered bytes, the sentinel stored there. The
// stream's ScanTokens is set.
[[gnu::noinline]] short ScanRun(LEXSTREAM* st, LEXSPAN* span)
{
    size_t begin = st->StartPointer;
    size_t limit = RunLimit(st);
    if (limit == begin) {
        RunStops(st, begin, begin);
        // The general scan would scan from here next, and clear the record
        // after the current one first.
        st->Next->Valid = false;
        // Nothing buffered from here on in a file or string stream (its
        // first call, or one after an end): refilled as the general scan
        // refills first, so that the run takes the bytes that come, or the
        // end is given at once.
        if (st->StartPointer == st->EndPointer && st->Kind <= kFileStream && !LexRefill(st))
            return -3;
        if (AtBufferedEnd(st))
            return EndHere(st, span);
        begin = st->StartPointer;
        limit = RunLimit(st);
        if (limit == begin)
            return 0;
    }
    // The byte at the limit is an end marker's, which is the sentinel, or
    // the first past the buffered bytes, in the room that follows them.
    st->Bytes[limit] = kWalkSentinel;
    const LexWalk& walk = st->TableRows.run.walk;
    const uintptr_t* row = walk.start;
    size_t i = begin;
    const uintptr_t next = PlainWalkFrom(walk, st->Bytes, row, i);
    return RunOn<false>(st, span, st->ScanTokens, begin, limit, begin, i, row, next);
}

// Where LexScan's shortcut leaves the lean loop below: the shortcut is
// settled, and the run goes on, with every test, from the token at `p`, at
// `c` in `row`, whose entry there is `next`; then the shortcut is set again
// where it may be.
[[gnu::noinline]] short ArmedRunOn(LEXSTREAM* st, LEXSPAN* span, const unsigned char* p, const unsigned char* c,
                                   const uintptr_t* row, uintptr_t next)
{
    const short* const tokens = st->ScanTokens;
    LexDisarmScan(st);
    const unsigned char* const bytes = st->Bytes;
    const short t = RunOn<true>(st, span, tokens, st->StartPointer, RunLimit(st), static_cast<size_t>(p - bytes),
                                static_cast<size_t>(c - bytes), row, next);
    if (st->ScanAt == nullptr)  // see ScanAndArm
        LexArmScan(st);
    return t;
}

// The span of the token t at [p, c) that LexScan's shortcut returns past
// its note, on the line `before` lines after the note's, which starts at
// tokenLineAt, and the shortcut moved past it: its position, the `count`
// newlines it owes the line state more, and the new note, from c to
// noteEnd on the line that starts at lineAt, as NoteLine makes it.
KORVAN_INLINE void ArmedMoved(LEXSTREAM* st, LEXSPAN* span, short t, const unsigned char* p, const unsigned char* c,
                              size_t before, uintptr_t tokenLineAt, size_t count, const unsigned char* lineAt,
                              const unsigned char* noteEnd)
{
    span->Token = t;
    span->Text = reinterpret_cast<const char*>(p);
    span->Length = static_cast<size_t>(c - p);
    st->NoteEnd = noteEnd;
    const size_t line = st->NoteLine;
    span->Line = line + before;
    span->Column = reinterpret_cast<uintptr_t>(p) - tokenLineAt;
    st->ScanAt = c;
    st->ScanLines += count;
    st->NoteLine = line + count;
    st->NoteLineAt = reinterpret_cast<uintptr_t>(lineAt);
}

// The newlines a token past LexScan's note moves over, from the note's one
// to the token's end: how many, how many of them lie before the token at p
// (its line is the note's plus those), where the last line starts and
// where the token's line does.
struct ArmedLineCount {
    const unsigned char* lineAt;
    size_t count, before;
    uintptr_t tokenLineAt;

    ArmedLineCount(const LEXSTREAM* st, const unsigned char* p)
        : lineAt(st->NoteEnd + 1), count(1), before(lineAt <= p ? 1 : 0),
          tokenLineAt(before != 0 ? reinterpret_cast<uintptr_t>(lineAt) : st->NoteLineAt)
    {
    }

    // One more newline, at nl.
    void Add(const unsigned char* nl, const unsigned char* p)
    {
        lineAt = nl + 1;
        ++count;
        if (lineAt <= p) {
            before = count;
            tokenLineAt = reinterpret_cast<uintptr_t>(lineAt);
        }
    }

    // ArmedMoved for the token t at [p, c), the new note ending at noteEnd.
    void Return(LEXSTREAM* st, LEXSPAN* span, short t, const unsigned char* p, const unsigned char* c,
                const unsigned char* noteEnd) const
    {
        ArmedMoved(st, span, t, p, c, before, tokenLineAt, count, lineAt, noteEnd);
    }
};

// ArmedNextLine's way for everything its look ahead does not settle: the
// newlines from the note's one to the token's end are counted, one search
// each, and the search that finds none more before the end gives the next
// note's newline, after which the next look ahead is made. The shortcut
// stays set: it moves its own note and counts the newlines in ScanLines,
// for the line state to take them at once when it is settled. Everything
// else is ReturnNoted's, with the shortcut settled and set again where it
// may be.
[[gnu::noinline]] short ArmedLines(LEXSTREAM* st, LEXSPAN* span, int t, const unsigned char* p,
                                   const unsigned char* c)
{
    const unsigned char* const bytes = st->Bytes;
    const unsigned char* const half = bytes + st->BytesSize / 2;
    const unsigned char* const noted = st->NoteEnd;
    // A note that ends before the call's start (one cleared by compaction)
    // shows nothing about the bytes after it.
    if (noted < st->ScanAt || *noted != '\n' || c > half) [[unlikely]] {
        const size_t begin = static_cast<size_t>(st->ScanAt - bytes);
        LexDisarmScan(st);
        // ReturnNoted sets the shortcut again where it may be.
        return ReturnNoted(st, span, t, begin, static_cast<size_t>(p - bytes), static_cast<size_t>(c - bytes));
    }
    const size_t end = st->EndPointer;
    ArmedLineCount lines(st, p);
    const unsigned char* nl = NextNewline(bytes, static_cast<size_t>(lines.lineAt - bytes), end);
    while (nl != nullptr && nl < c) [[unlikely]] {
        lines.Add(nl, p);
        nl = NextNewline(bytes, static_cast<size_t>(lines.lineAt - bytes), end);
    }
    lines.Return(st, span, t, p, c, std::min(nl != nullptr ? nl : bytes + end, half));
    // The look ahead from the note's newline on, where its bytes are
    // buffered and in the first half.
    const size_t stop = std::min(end, st->BytesSize / 2 + 1);
    const uintptr_t last = stop >= 64 ? reinterpret_cast<uintptr_t>(bytes + stop - 64) : 0;
    if (nl != nullptr && reinterpret_cast<uintptr_t>(nl + 1) <= last) {
        st->NewlineAt = reinterpret_cast<uintptr_t>(nl + 1);
        st->NewlineBits = NewlineBits(nl + 1);
        st->NewlineLast = last;
    } else {
        st->NewlineBits = 0;
        st->NewlineLast = 0;
    }
    return t;
}

// Takes the shortcut's look ahead (`bits` from `at`) to its first newline,
// with a new look of the next 64 bytes while it holds none; false where
// the looks may not reach.
KORVAN_INLINE bool LookAhead(const LEXSTREAM* st, uint64_t& bits, uintptr_t& at)
{
    while (bits == 0) {
        at += 64;
        if (at > st->NewlineLast) [[unlikely]]
            return false;
        bits = NewlineBits(reinterpret_cast<const unsigned char*>(at));
    }
    return true;
}

// The newline the look ahead stands at (`bits` is not 0). On x86-64 one
// bit scan, with none of the clearing and widening of the builtin's int.
KORVAN_INLINE const unsigned char* LookedNewline(uint64_t bits, uintptr_t at)
{
#if defined(__x86_64__)
    uint64_t k;
    asm("bsfq %1, %0" : "=r"(k) : "r"(bits) : "cc");
    return reinterpret_cast<const unsigned char*>(at + k);
#else
    return reinterpret_cast<const unsigned char*>(at + static_cast<unsigned>(__builtin_ctzll(bits)));
#endif
}

// ArmedNextLine for a token with more newlines than the note's before its
// end: each of them, and the first one after the end, taken from the look
// ahead; a newline the looks may not reach (and a look ahead cleared) is
// left to ArmedLines.
[[gnu::noinline]] short ArmedNewlines(LEXSTREAM* st, LEXSPAN* span, int t, const unsigned char* p,
                                      const unsigned char* c)
{
    uint64_t bits = st->NewlineBits;
    uintptr_t at = st->NewlineAt;
    ArmedLineCount lines(st, p);
    const unsigned char* nl;
    for (;;) {
        if (!LookAhead(st, bits, at))
            return ArmedLines(st, span, t, p, c);
        nl = LookedNewline(bits, at);
        if (nl >= c)
            break;
        bits &= bits - 1;
        lines.Add(nl, p);
    }
    lines.Return(st, span, t, p, c, nl);
    st->NewlineBits = bits & (bits - 1);
    st->NewlineAt = at;
    return t;
}

// ArmedNextLine for a token that holds the note's newline, the only one
// before its end: the token is on the note's line, and the next note ends
// at nl, the look ahead already past it.
[[gnu::noinline]] short ArmedHeldLine(LEXSTREAM* st, LEXSPAN* span, int t, const unsigned char* p,
                                      const unsigned char* c, const unsigned char* nl)
{
    ArmedMoved(st, span, t, p, c, 0, st->NoteLineAt, 1, st->NoteEnd + 1, nl);
    return t;
}

// ArmedReturns for a token past the note, in the common case where the
// note's newline is the only one before the token's end and the token
// starts after it: the next newline is the look ahead's first, which
// becomes the new note's end. A token that holds that newline is
// ArmedHeldLine's, several newlines ArmedNewlines', a newline the looks may
// not reach ArmedLines'.
[[gnu::noinline]] short ArmedNextLine(LEXSTREAM* st, LEXSPAN* span, int t, const unsigned char* p,
                                      const unsigned char* c)
{
    uint64_t bits = st->NewlineBits;
    uintptr_t at = st->NewlineAt;
    if (!LookAhead(st, bits, at)) [[unlikely]]
        return ArmedLines(st, span, t, p, c);
    const unsigned char* const nl = LookedNewline(bits, at);
    if (nl < c) [[unlikely]] {
        // The looks made so far kept for it.
        st->NewlineBits = bits;
        st->NewlineAt = at;
        return ArmedNewlines(st, span, t, p, c);
    }
    st->NewlineBits = bits & (bits - 1);
    st->NewlineAt = at;
    const unsigned char* const lineAt = st->NoteEnd + 1;
    if (p < lineAt) [[unlikely]]
        return ArmedHeldLine(st, span, t, p, c, nl);
    ArmedMoved(st, span, t, p, c, 1, reinterpret_cast<uintptr_t>(lineAt), 1, lineAt, nl);
    return t;
}

// The token t at [p, c) that LexScan's shortcut returns: RunReturns, with
// what the shortcut's preconditions settle left out, and the position and
// consumption kept in the shortcut's own fields.
KORVAN_INLINE short ArmedReturns(LEXSTREAM* st, LEXSPAN* span, short t, const unsigned char* p, const unsigned char* c)
{
    if (c > st->NoteEnd)
        return ArmedNextLine(st, span, t, p, c);
    span->Token = t;
    span->Text = reinterpret_cast<const char*>(p);
    span->Length = static_cast<size_t>(c - p);
    span->Line = st->NoteLine;
    span->Column = reinterpret_cast<uintptr_t>(p) - st->NoteLineAt;
    st->ScanAt = c;
    return t;
}

// Makes the compiler read the stream's fields again after this point
// rather than keep what it read before in registers (nothing is emitted).
KORVAN_INLINE void ReadAgain()
{
    asm volatile("" ::: "memory");
}

// The row in an entry that holds the next token's first step (kWalkNext
// joined to it). On x86-64 one bit test and reset, which needs no register
// for the mask, so the loop below keeps to the registers a call may use.
KORVAN_INLINE uintptr_t WalkNextRow(uintptr_t next)
{
#if defined(__x86_64__)
    asm("btrq $63, %0" : "+r"(next));
    return next;
#else
    return next ^ kWalkNext;
#endif
}

// Where the walk's plainEnd lies in a stream, for the loop below.
constexpr size_t kPlainEndAt =
    offsetof(LEXSTREAM, TableRows) + offsetof(LexDenseView, run) + offsetof(LexRun, walk) + offsetof(LexWalk, plainEnd);

// LexScan's shortcut (ScanAt is set): the run's common steps in a loop
// that keeps few values, on pointers into the bytes: plain steps, the bytes
// a looping state keeps, and a token that ends on a byte whose entry holds
// the next token's first step. Everything else goes on in ArmedRunOn. The
// stream's fields a token's end needs are read there rather than kept
// through the walk, which then fits in the registers a call may use.
//
// The plain steps go four to a round, one pointer step for all, the rows
// alternating between `a` and `b`: each step loads the next row into the
// one its own row is not in, so no step copies a row to keep it for its
// stop. Each step has its own stop, on c[k] from the row it stepped from:
// a skipped token goes on with the next step of the round (the entry's row
// is where that step starts), with no copy either.
//
// A returned token's end also looks up the next call's first entry
// (ScanStep), while the caller takes the token: the next call then starts
// with its test, where it would otherwise wait for the position, its byte
// and that byte's class to load one after another, after their stores.
KORVAN_INLINE short ScanArmed(LEXSTREAM* st, LEXSPAN* span)
{
#if defined(__x86_64__)
    // The span stays in the register it comes in: held there by an empty
    // asm, g++ gives the walk's rows other registers rather than copying
    // the span into one of its own (1 % fewer instructions).
    asm("" : "+S"(span));
#endif
    const LexWalk& walk = st->TableRows.run.walk;
    const unsigned char* const byteClass = walk.byteClass;
    const unsigned char* c = st->ScanAt;
    const unsigned char* p = c;
    uintptr_t a = st->ScanStep;
    uintptr_t b = reinterpret_cast<uintptr_t>(st->ScanRow);
// Goes to PLAIN for an entry TO that is a plain step, to ENDS for one that
// ends a token (the only entries with the sign bit set), and on for the
// others. On x86-64 one comparison with plainEnd where it lies in the
// stream, at an offset from the stream's own register, gives both, so the
// loop keeps no register for plainEnd and a stop needs no other test.
#if defined(__x86_64__)
#define KORVAN_WALK_TEST(TO, PLAIN, ENDS)                                                          \
    asm goto("cmpq %c[at](%[st]), %[next]\n\tjb %l[" #PLAIN "]\n\tjl %l[" #ENDS "]"              \
             :                                                                                    \
             : [next] "r"(TO), [st] "r"(st), [at] "i"(kPlainEndAt), "m"(*st)                     \
             : "cc"                                                                               \
             : PLAIN, ENDS)
#else
#define KORVAN_WALK_TEST(TO, PLAIN, ENDS)                                                          \
    if ((TO) < walk.plainEnd)                                                                     \
        goto PLAIN;                                                                               \
    if (static_cast<intptr_t>(TO) < 0)                                                            \
        goto ENDS
#endif
// The step on c[K] from the row in FROM into TO, going on with NEXT for a
// plain step, and its stop: a looping row (its kept bytes, from `a`),
// anything else but a token's end, and that end (ENDS), whose skipped
// token goes on with NEXT as well, with TO holding the row of the next
// token's first step; a returned token's end keeps that row and its entry
// for the byte after, which is buffered or the sentinel, as the next one
// at c + K is not.
#define KORVAN_ARMED_STEP(FROM, TO, K, NEXT, ENDS)                                                 \
    TO = reinterpret_cast<const uintptr_t*>(FROM)[byteClass[c[K]]];                               \
    KORVAN_ARMED_TEST(FROM, TO, K, NEXT, ENDS)
// The step's stop, with its entry TO already loaded.
#define KORVAN_ARMED_TEST(FROM, TO, K, NEXT, ENDS)                                                 \
    KORVAN_WALK_TEST(TO, NEXT, ENDS);                                                             \
    /* Past the plain steps and below loopEnd only the looping rows. */                           \
    if (TO >= walk.loopEnd) [[unlikely]]                                                          \
        return ArmedRunOn(st, span, p, c + (K), reinterpret_cast<const uintptr_t*>(FROM), TO);   \
    a = TO;                                                                                       \
    c += (K) + 1;                                                                                 \
    goto kept;                                                                                    \
ENDS : {                                                                                          \
    ReadAgain();                                                                                  \
    const short t = st->ScanTokens[static_cast<unsigned short>(reinterpret_cast<const uintptr_t*>(FROM)[-1])]; \
    if (t != 0) {                                                                                 \
        st->ScanRow = reinterpret_cast<const uintptr_t*>(WalkNextRow(TO));                        \
        st->ScanStep = st->ScanRow[byteClass[c[(K) + 1]]];                                        \
        return ArmedReturns(st, span, t, p, c + (K));                                             \
    }                                                                                             \
    p = c + (K);                                                                                  \
    TO = WalkNextRow(TO);                                                                         \
    goto NEXT;                                                                                    \
}
    // A call starts with the test of the second step of the token at c:
    // ScanRow holds the row its first step reached, ScanStep (in `a`) the
    // entry there for the byte after.
    goto tested1;
step1:
    a = reinterpret_cast<const uintptr_t*>(b)[byteClass[c[1]]];
tested1:
    KORVAN_ARMED_TEST(b, a, 1, step2, ends1)
step2:
    KORVAN_ARMED_STEP(a, b, 2, step3, ends2)
step3:
    KORVAN_ARMED_STEP(b, a, 3, round, ends3)
round:
    c += 4;
step0:
    KORVAN_ARMED_STEP(a, b, 0, step1, ends0)
kept:
    c = KeepStateAt(reinterpret_cast<const unsigned char*>(a) - sizeof(uintptr_t) - 256, c);
    goto step0;
#undef KORVAN_ARMED_STEP
#undef KORVAN_ARMED_TEST
#undef KORVAN_WALK_TEST
}

// LexScan's run for a wide table without runtime rows, read in place: a
// step is the state's comb base (in the same row as its token), the byte's
// class and one slot. It settles what ScanRun settles; a state with an
// anchor stops it, as does a token number beyond the 16-bit range.
KORVAN_INLINE short ScanComb(LEXSTREAM* st, LEXSPAN* span)
{
    const LexComb& comb = st->TableRows.comb;
    const uint32_t* const rows = comb.rows;
    const uint32_t* const slots = comb.slots;
    const unsigned char* const byteClass = comb.byteClass;
    const unsigned char* const bytes = st->Bytes;
    constexpr uint32_t kAnchors = wide::kLeftAnchor | wide::kRightAnchor;
    const size_t begin = st->StartPointer;
    const size_t limit = RunLimit(st);
    // The next state from s on byte b, 0 for none.
    auto target = [&](uint32_t s, unsigned char b) -> uint32_t {
        uint32_t base = rows[2 * size_t{s} + 1], c = byteClass[b], slot = slots[base + c];
        return base != 0 && (slot >> 24) == c ? slot & wide::kTargetMask : 0;
    };
    size_t p = begin;
    for (;;) {
        uint32_t s = comb.start;
        size_t i = p;
        bool anchored = false;
        for (; i < limit; ++i) {
            uint32_t next = target(s, bytes[i]);
            if (next == 0)
                break;
            if ((rows[2 * size_t{next}] & kAnchors) != 0) {
                anchored = true;
                break;
            }
            s = next;
        }
        if (i == limit || anchored)
            break;
        uint32_t token = rows[2 * size_t{s}] & 0xFFFFu;
        if (token == 0) {
            // Back to the last accepting state on the way, if any.
            uint32_t o = comb.start;
            size_t bestEnd = p;
            for (size_t k = p; k < i; ++k) {
                o = target(o, bytes[k]);
                if ((rows[2 * size_t{o}] & 0xFFFFu) != 0) {
                    token = rows[2 * size_t{o}] & 0xFFFFu;
                    bestEnd = k + 1;
                }
            }
            if (token == 0)
                break;
            i = bestEnd;
        }
        if (token > 32767)
            break;
        const auto t = static_cast<short>(token);
        if (Skipped(st, t)) {
            p = i;
            continue;
        }
        return RunReturns<false>(st, span, t, begin, p, i);
    }
    RunStops(st, begin, p);
    return 0;
}

// Sets the stream's ScanTokens for the run (TablesOf has run): by token
// number, each token of the table's accepting states, or 0 where that
// token is skipped; the object's own list when none is or when the object
// keeps one for the stream's set, else one of the stream's own. False when
// the memory for the list is not there.
[[gnu::noinline]] bool ListScanTokens(LEXSTREAM* st)
{
    const LexDenseView& dense = st->TableRows;
    FreeMem(st->ScanTokenMap);
    st->ScanTokenMap = nullptr;
    if (st->SkipBytes == 0) {
        st->ScanTokens = LexSharedScanTokens(st->ObjectIndex, dense);
        return st->ScanTokens != nullptr;
    }
    if (const short* shared = LexSharedSkipTokens(st->ObjectIndex, dense, st); shared != nullptr) {
        st->ScanTokens = shared;
        return true;
    }
    short* map = LexListTokens(dense, st);
    if (map == nullptr)
        return false;
    st->ScanTokenMap = map;
    st->ScanTokens = map;
    return true;
}

// LexScan for everything its run does not settle: the checks and their
// failures, the first scan of a stream, a token the classic calls scanned,
// and the tokens where the run stops, which the general scan takes one by
// one until one is returned.
[[gnu::noinline]] short ScanGeneral(LEXSTREAM* st, LEXSPAN* span)
{
    if (st == nullptr || st->Kind >= kByCallStream || span == nullptr)
        return LexFail(7);
    LexQuickOff(st);
    // The lines the classic calls owe, counted before LexScan reads them.
    LexSettleLines(st);
    for (;;) {
        if (!st->This->Valid) {
            const LEXOBJECT* object = TablesOf(st);
            if (object == nullptr)
                return LexFail(1);
            short t = 0;
            // A function stream holds no more than the character after the
            // token before, where a run always stops at once: its tokens go
            // to the general scan straight away.
            const bool runs = st->Kind != kFunctionStream;
            if (runs && st->TableRows.run.startOffset != 0) {
                // Without the memory for the run's token list the general
                // scan takes every token.
                if (st->ScanTokens != nullptr || ListScanTokens(st))
                    t = ScanRun(st, span);
            } else if (runs && st->TableRows.comb.byteClass != nullptr) {
                t = ScanComb(st, span);
            }
            if (t != 0)
                return t;
        }
        short t = ScanThis(st);
        if (t == -3)
            return -3;
        const LEXTOKEN* rec = st->This;
        span->Token = t;
        span->Line = static_cast<size_t>(st->LineNumber) + 1;
        if (t == 0) {
            // The one character no token starts with, stepped over as
            // AdvanceChar does; the scan stopped on it, so it is buffered.
            size_t at = st->StartPointer;
            span->Column = ColumnOf(st, at);
            span->Text = reinterpret_cast<const char*>(st->Bytes + at);
            span->Length = 1;
            st->StartPointer = at + 1;
            st->This->Valid = false;
            st->Next->Valid = false;
            return 0;
        }
        span->Column = ColumnOf(st, rec->TokenStart);
        if (t == -1) {
            span->Text = "";
            span->Length = 0;
            StepPast(st, SIZE_MAX);
            return -1;
        }
        // The token's bytes stay through the step past it (which may
        // compact the buffer), until the next call.
        size_t start = st->Base + rec->TokenStart;
        span->Length = rec->Length;
        StepPast(st, rec->TokenStart);
        span->Text = reinterpret_cast<const char*>(st->Bytes + (start - st->Base));
        if (!Skipped(st, t))
            return t;
    }
}

// The push scan's state while one BuildToken call works on it: read from the
// stream when the call starts and kept in the stream when it returns, except
// after a failed text growth, which so leaves the stream as the call found it.
struct PushScan {
    size_t start, bestEnd;
    short bestToken;
    LexState bestState;
    bool anchorPending;
};

void KeepPushScan(LEXSTREAM* st, const PushScan& scan)
{
    st->StartPointer = scan.start;
    st->BestEnd = scan.bestEnd;
    st->BestToken = scan.bestToken;
    st->BestState = scan.bestState;
    st->AnchorPending = scan.anchorPending;
}

// AdvanceToken's general way: any stream kind, any current token, a
// look-ahead scanned or not, any table.
[[gnu::noinline]] short AdvanceGeneral(LEXSTREAM* st)
{
    LexQuickOff(st);
    LexSyncSource(st);
    if (st->Kind >= kByCallStream) {
        if (st->Kind == kBusyFunctionStream)
            return LexFail(7);
        lexerror = 7;
        return 0;
    }
    if (!st->This->Valid || st->This->Token == 0)
        return ScanThis(st);
    const bool fileEnded = st->This->Token == -1 && st->Kind == kFileStream;
    if (fileEnded) {
        if (st->CurrentFile == 0)
            return -1;
        LexSettleLines(st);  // the lines owed are the ending file's
        if (LexFileAt(st->CurrentFile)->Parent == 0) {
            LexReleaseFile(st->CurrentFile);
            st->CurrentFile = 0;
            st->Source = nullptr;
            ++st->LineSerial;
            return -1;
        }
    }
    // The look-ahead is scanned before anything moves, so that a failure
    // leaves the stream as it was.
    if (!st->Next->Valid && ScanOrEnd(st, st->This->TokenAfter, st->Next) == -3)
        return -3;
    if (fileEnded) {
        size_t parent = LexFileAt(st->CurrentFile)->Parent;
        LexReleaseFile(st->CurrentFile);
        st->CurrentFile = parent;
        st->Source = LexFileAt(parent);
        st->LineNumber = st->Source->SavedLine;
        ++st->LineSerial;
    }
    AccountLines(st, *st->This);
    std::swap(st->This, st->Next);
    st->Next->Valid = false;
    if (!st->This->Valid) {
        st->This->Valid = true;
        st->This->Token = 0;
        st->This->TokenStart = st->Next->TokenAfter;
        st->This->TokenAfter = st->This->TokenStart + 1;
        st->This->Length = 0;
        st->This->NextStep = 0;
        st->StartPointer = st->This->TokenStart;
        return 0;
    }
    st->StartPointer = st->This->TokenStart;
    CompactBytes(st, SIZE_MAX);
    return st->This->Token;
}

// The end of AdvanceToken's common step past the token from the
// consumption point up to `to` when its lines start a new range owed or the
// bytes want compacting. Returns t.
[[gnu::noinline]] short StepAside(LEXSTREAM* st, size_t to, short t)
{
    const size_t from = st->StartPointer;
    st->StartPointer = to;
    OweLines(st, from, to);
    CompactBefore(st, to);
    return t;
}

// The end of AdvanceToken's inline step past the token before `to` when the
// bytes want compacting. Returns t.
[[gnu::noinline]] short CompactPast(LEXSTREAM* st, size_t to, short t)
{
    CompactBefore(st, to);
    return t;
}

// Brings the common step's best state up from `from` to the last held
// character, over the characters it took without looking for it. Walking
// the same characters again from the same place comes to the same.
void SettlePushBest(LEXSTREAM* st)
{
    LexPushFast& f = st->Push;
    const uintptr_t* walk = f.from == 0 ? f.first : f.fromRow;
    for (size_t k = f.from; k < st->EndPointer; ++k) {
        walk = reinterpret_cast<const uintptr_t*>(walk[f.byteClass[static_cast<unsigned char>(f.text[k])]]);
        if (walk >= f.acceptFrom) {
            f.bestRow = walk;
            st->BestEnd = k;
        }
    }
}

// Leaves the common step: the scan state it kept as rows goes back into
// the stream's fields, every held character scanned.
void SettlePush(LEXSTREAM* st)
{
    LexSyncPush(st);
    SettlePushBest(st);  // what the sync leaves right after a token's end
    LexPushFast& f = st->Push;
    st->StartPointer = st->EndPointer;
    st->BuildState = static_cast<LexState>(f.row[kPushRowState]);
    if (f.bestRow != nullptr) {
        st->BestState = static_cast<LexState>(f.bestRow[kPushRowState]);
        st->BestToken = LexPushRowToken(f.bestRow);
    } else {
        st->BestState = 0;
        st->BestToken = 0;
        st->BestEnd = 0;
    }
    st->AnchorPending = 0;
    LexPushIdle(st);
}

// Whether the current record's text ends in a newline, or there is none.
bool RecordEndsLine(const LEXSTREAM* st)
{
    const LEXTOKEN& rec = st->Tokens[0];
    return rec.Length == 0 || rec.Text[rec.Length - 1] == '\n';
}

// Hands the scan to the common step when every held character is scanned,
// no anchor waits and the push rows cover the states it stands on.
void StartCommonStep(LEXSTREAM* st, LexState state)
{
    const LexPushRows* rows = st->PushRows;
    if (rows == nullptr || static_cast<size_t>(state) > rows->states ||
        (st->BestToken != 0 && static_cast<size_t>(st->BestState) > rows->states))
        return;
    // The token's end exchanges the two records' text buffers and leaves
    // their sizes: both are made the same here, and nothing reserves either
    // while the common step runs. A push token's text is always ready, so
    // the end does not say so again.
    const size_t size = std::max(st->This->TextSize, st->Next->TextSize);
    if (!LexReserveText(st, st->This, size) || !LexReserveText(st, st->Next, size))
        return;
    st->This->TextReady = true;
    // While the common step runs, the next token starts a line when the
    // current record's text ends in a newline: its token ends write no
    // AtLineStart, and LexSyncPush sets it so when the step ends. A stream
    // where the two could disagree (a token ending in a code that is no
    // byte but whose low byte is a newline) waits for the general step's
    // next token.
    if (st->AtLineStart != RecordEndsLine(st))
        return;
    LexPushFast& f = st->Push;
    f.text = st->Next->Text;
    for (size_t k = std::min(st->PushTextHeld, st->EndPointer); k < st->EndPointer; ++k)
        f.text[k] = static_cast<char>(st->Chars[k]);
    f.first = rows->first;
    f.byteClass = rows->byteClass;
    f.acceptFrom = rows->acceptFrom;
    f.bestRow = st->BestToken != 0 ? rows->rowOf[st->BestState] : nullptr;
    f.fromRow = rows->rowOf[state];
    f.from = st->EndPointer;
    f.row = rows->rowOf[state];
}

// The terminated text of a push token: the low bytes of the first n held
// characters; false when the text buffer cannot grow.
bool PushText(LEXSTREAM* st, size_t n)
{
    if (n >= st->This->TextSize && !LexReserveText(st, st->This, n + 1))
        return false;
    char* text = st->This->Text;
    const short* chars = st->Chars;
    for (size_t k = 0; k < n; ++k)
        text[k] = static_cast<char>(chars[k]);
    text[n] = '\0';
    return true;
}

// Makes the first n held characters the reported token, its text in place.
short ReportPushToken(LEXSTREAM* st, size_t n, short token)
{
    LEXTOKEN* rec = st->This;
    rec->Token = token;
    rec->TokenStart = 0;
    rec->Length = n;
    rec->TextReady = true;
    rec->Valid = true;
    return token;
}

short BuildGeneral(LEXSTREAM* st, short ch);

// The token the common step scanned ends before `ch`: the first `end`
// held characters, in the state's plain `token`; `next` is the start
// state's step on `ch`, looked up by the caller before the stores here (a
// store through the text could alias the rows' pointers and have them
// loaded again). The character starts the next token through the rows.
// `AfterToken`: the stream stood right after a token's end when the token
// began, and nothing has been kept in it since (BuildTokens' common case),
// so the positions and the record's validity already are what the end
// leaves.
template <bool AfterToken = false>
KORVAN_INLINE short FinishPushToken(LEXSTREAM* st, size_t end, short token, short ch, uintptr_t next)
{
    LexPushFast& f = st->Push;
    // The text the common step wrote becomes the current token's: the two
    // records exchange their text buffers (push mode never exchanges the
    // records themselves, so This stays Tokens[0]). While the step goes on
    // the look-ahead record's own Text is not written: f.text is its buffer
    // (LexSyncPush writes it back).
    char* text = f.text;
    text[end] = '\0';
    LEXTOKEN& rec = st->Tokens[0];
    char* const other = rec.Text;
    rec.Text = text;  // the sizes are the same (StartCommonStep)
    // The character is held as the first of the next token, scanned at once
    // when the start state takes a plain step on it: the general step would
    // come to the same state and best token when the next character arrives.
    if constexpr (!AfterToken) {
        st->EndPointer = 1;
        st->StartPointer = 0;
    }
    if (next > kPushToGeneral) {
        f.text = other;
        other[0] = static_cast<char>(ch);
        // The best state is left to be found from the start state over
        // that character (an end after a token's leaves it so already).
        if constexpr (!AfterToken) {
            f.from = 0;
            f.bestRow = nullptr;
        }
        f.row = reinterpret_cast<const uintptr_t*>(next);
    } else {
        st->AtLineStart = text[end - 1] == '\n';  // the common step ends here
        st->Tokens[1].Text = other;
        st->Chars[0] = ch;
        st->PushTextHeld = 0;
        LexPushIdle(st);
        st->BestToken = 0;
        st->BuildState = 0;
        st->AnchorPending = 0;
    }
    rec.Token = token;
    rec.Length = end;
    if constexpr (!AfterToken)
        rec.Valid = true;  // TokenStart is 0 in push mode from the first token on, TextReady true
    return token;
}

// The common step met a character the token cannot take. When the token
// ends right before it (no characters to read again) the token is reported
// here and the character starts the next one through the rows; anything
// else goes to the general step.
KORVAN_INLINE short EndCommonStep(LEXSTREAM* st, short ch)
{
    LexPushFast& f = st->Push;
    // The state reached accepts plainly: then it is the best, at the last
    // character held.
    if (f.row < f.acceptFrom)
        return BuildGeneral(st, ch);
    return FinishPushToken(st, st->EndPointer, LexPushRowToken(f.row), ch,
                           f.first[f.byteClass[static_cast<unsigned short>(ch)]]);
}

// BuildToken for every case the common step leaves: the first call, a held
// character not yet scanned, an end, a code that is no byte, an anchored
// state, a token that must give characters back, a full buffer.
short BuildGeneral(LEXSTREAM* st, short ch)
{
    if (st->Kind != kByCallStream)
        return LexFail(7);
    if (st->Push.row != kPushIdleRow)
        SettlePush(st);
    if (st->EndPointer == 0)
        st->AtLineStart = 1;
    // Chars grows by half again (at least 128 characters), so that a long
    // token is not moved once per 128 characters.
    if (st->EndPointer >= st->CharsSize) {
        size_t size = st->CharsSize + std::max<size_t>(128, st->CharsSize / 2);
        auto* grown = static_cast<short*>(reallocate(st->Chars, size * sizeof(short)));
        if (grown == nullptr)
            return LexFail(1);
        st->Chars = grown;
        st->CharsSize = size;
    }
    // Both token records' texts can take whatever Chars holds, so that the
    // common step may write into one of them and report from it.
    if (!LexReserveText(st, st->This, st->CharsSize + 1) || !LexReserveText(st, st->Next, st->CharsSize + 1))
        return LexFail(1);
    const bool fresh = st->Table == nullptr;
    const LEXOBJECT* object = TablesOf(st);
    if (object == nullptr)
        return LexFail(1);
    if (fresh && !LexPushRowsFor(st->ObjectIndex, object, &st->PushRows)) {
        st->Table = nullptr;  // the next call looks both up again
        st->QuickAdvance = kQuickNone;
        return LexFail(1);
    }
    const LexDenseView& dense = st->TableRows;
    short* chars = st->Chars;
    size_t end = st->EndPointer;
    chars[end++] = ch;
    st->EndPointer = end;
    PushScan scan{st->StartPointer, st->BestEnd, st->BestToken, st->BestState, st->AnchorPending != 0};
    LexState state = st->BuildState != 0 ? st->BuildState : LexState{object->FirstLex};
    if (scan.anchorPending) {
        if (IsLineEnd(ch)) {
            scan.bestToken = static_cast<short>(LexNodeOf(object, state).token);
            scan.bestState = state;
            scan.bestEnd = scan.start - 1;
        }
        scan.anchorPending = false;
    }
    short d = 0;
    for (;;) {
        if (scan.start == end) {
            KeepPushScan(st, scan);
            st->This->Valid = false;
            st->BuildState = state;
            StartCommonStep(st, state);
            return 0;
        }
        d = chars[scan.start];
        // The rows answer for a byte from a state they cover; anything else
        // is the lookup's.
        LexState next = static_cast<size_t>(state) <= dense.states && static_cast<unsigned short>(d) < 256
                         ? dense.rows[static_cast<size_t>(state) * 256 + static_cast<unsigned short>(d)]
                         : LexStep(object, dense, state, d);
        if (next == 0)
            break;
        state = next;
        ++scan.start;
        // The dense rows' token entry settles the plain states; a state they
        // do not cover (a table changed under a waiting scan) or an anchored
        // one is decided by its node.
        short accept = static_cast<size_t>(state) <= dense.states ? dense.accept[state] : -1;
        if (accept == 0)
            continue;
        if (accept < 0) {
            const LexNodeView node = LexNodeOf(object, state);
            if (node.token == 0 || (node.left && !st->AtLineStart))
                continue;
            if (node.right) {
                if (scan.start >= end) {
                    scan.anchorPending = true;
                    KeepPushScan(st, scan);
                    st->BuildState = state;
                    st->This->Valid = false;
                    return 0;
                }
                if (!IsLineEnd(chars[scan.start]))
                    continue;
            }
            accept = static_cast<short>(node.token);
        }
        scan.bestToken = accept;
        scan.bestState = state;
        scan.bestEnd = scan.start - 1;
    }
    if (scan.bestToken == 0) {
        KeepPushScan(st, scan);
        if (d == -1 && scan.start == 0)
            return -1;
        // Keep the scan where it stopped, so every further call meets the
        // same characters again.
        st->BuildState = state;
        return LexFail(-2);
    }
    size_t n = scan.bestEnd + 1;
    if (!PushText(st, n)) {
        // Only the appended character is taken back: nothing else was kept.
        --st->EndPointer;
        return LexFail(1);
    }
    st->BestToken = 0;
    st->BestEnd = 0;
    st->BuildState = 0;
    st->AnchorPending = 0;
    st->AtLineStart = chars[n - 1] == '\n';
    st->PushTextHeld = 0;
    std::memmove(chars, chars + n, (end - n) * sizeof(short));
    st->EndPointer = end - n;
    st->StartPointer = 0;
    return ReportPushToken(st, n, scan.bestToken);
}

}  // namespace

short* LexListTokens(const LexDenseView& dense, const LEXSTREAM* skipping)
{
    short highest = 0;
    for (size_t k = 1; k <= dense.states; ++k)
        highest = std::max(highest, dense.accept[k]);
    const size_t count = static_cast<size_t>(highest) + 1;
    auto* list = static_cast<short*>(allocate(count * sizeof(short)));
    if (list == nullptr)
        return nullptr;
    for (size_t t = 0; t < count; ++t) {
        const auto token = static_cast<short>(t);
        list[t] = t == 0 || (skipping != nullptr && Skipped(skipping, token)) ? short{0} : token;
    }
    return list;
}

void LexSettleScanLines(LEXSTREAM* st)
{
    // The shortcut runs with no end marker buffered before the last of the
    // buffered bytes, so the source's bytes reach that marker or the end of
    // the buffered ones.
    const size_t lineStart = static_cast<size_t>(st->NoteLineAt - reinterpret_cast<uintptr_t>(st->Bytes));
    MoveLines(st, static_cast<long>(st->ScanLines), lineStart, RunLimit(st));
    st->ScanLines = 0;
    st->NoteSerial = st->LineSerial;
    st->NoteLimit = static_cast<size_t>(st->NoteEnd - st->Bytes);
    st->NoteLineStart = lineStart;
}

void LexSettleLinesOwed(LEXSTREAM* st)
{
    // Split after each end marker: a source's bytes end at its marker, and
    // the bytes after it belong to what follows.
    size_t from = st->LinesFrom;
    const size_t to = st->LinesTo;
    st->LinesFrom = to;
    while (from < to) {
        const size_t mark = st->MarkCount == 0 ? SIZE_MAX : LexNextMark(st, from);
        const size_t upTo = mark < to ? mark + 1 : to;
        size_t lineStart = 0;
        if (const size_t count = NewlinesIn(st->Bytes, from, upTo, &lineStart); count != 0)
            MoveLines(st, static_cast<long>(count), lineStart, std::min(st->EndPointer, mark));
        from = upTo;
    }
}

void LexPushIdle(LEXSTREAM* st)
{
    st->Push.row = kPushIdleRow;
    st->Push.byteClass = lexPushIdleClasses;
}

void LexSyncPush(LEXSTREAM* st)
{
    LexPushFast& f = st->Push;
    if (f.row == kPushIdleRow)
        return;
    st->AtLineStart = RecordEndsLine(st);  // see StartCommonStep
    st->Tokens[1].Text = f.text;           // see FinishPushToken
    st->PushTextHeld = st->EndPointer;
    if (st->EndPointer == f.from)
        return;
    // The common step takes bytes only: their codes are the text's bytes.
    for (size_t k = f.from; k < st->EndPointer; ++k)
        st->Chars[k] = static_cast<unsigned char>(f.text[k]);
    // Right after a token's end `from` stays 0, as the end left it (the one
    // character is copied again by the next sync, and its best state found
    // then): BuildTokens counts on the fields a token's end sets while the
    // record stays valid.
    if (f.from == 0 && st->EndPointer == 1)
        return;
    SettlePushBest(st);
    st->StartPointer = st->EndPointer;
    f.fromRow = f.row;
    f.from = st->EndPointer;
}

extern "C" short ThisToken(short stream)
{
    LEXSTREAM* st = PullStream(stream);
    return st == nullptr ? -3 : ScanThis(st);
}

extern "C" short NextToken(short stream)
{
    LEXSTREAM* st = PullStream(stream);
    return st == nullptr ? -3 : ScanNext(st);
}

namespace {

// ThisTokenText for everything but a matched token whose text is ready or
// short. The handle comes zero-extended, as the common call indexed the
// streams with it, so that the common call needs no extension of its own.
[[gnu::noinline]] char* ThisTextGeneral(unsigned handle)
{
    const auto stream = static_cast<short>(handle);
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr) {
        lexerror = 7;
        return nullptr;
    }
    LEXTOKEN* rec = st->This;
    if (rec->Valid)
        return rec->Token == 0 ? nullptr : TextOf(st, rec);
    return ThisToken(stream) >= 1 ? TextOf(st, st->This) : nullptr;
}

}  // namespace

extern "C" KORVAN_HOT_ENTRY char* ThisTokenText(short stream)
{
    // A token that matched, its text ready (push mode's always is) or short
    // and asked for the first time: the common cases, with no test of the
    // end marker and no stack frame.
    // A scanned token: LexScan's shortcut is not set, nothing to clear.
    if (LEXSTREAM* st = LexStreamPeek(stream); st != nullptr) {
        LEXTOKEN* rec = st->This;
        if (LexMatchedUntold(rec)) {
            if (const size_t length = rec->Length; length < 16)
                return ShortText(st, rec, length);
        } else if (LexMatchedReady(rec)) {
            return rec->Text;
        }
    }
    return ThisTextGeneral(static_cast<unsigned short>(stream));
}

extern "C" char* NextTokenText(short stream)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr) {
        lexerror = 7;
        return nullptr;
    }
    if (st->Next->Valid)
        return TextOf(st, st->Next);
    return NextToken(stream) >= 1 ? TextOf(st, st->Next) : nullptr;
}

namespace {

// ThisTokenLength for a stream that has not scanned its current token (or
// no stream); the handle as ThisTextGeneral takes it.
[[gnu::noinline]] size_t ThisLengthGeneral(unsigned handle)
{
    const auto stream = static_cast<short>(handle);
    LEXSTREAM* st = LexStreamOf(stream);
    return ThisTokenText(stream) != nullptr ? st->This->Length : 0;
}

}  // namespace

extern "C" KORVAN_HOT_ENTRY size_t ThisTokenLength(short stream)
{
    // The length needs no copy of the text: a scanned token has it (a
    // record of no match holds length 0).
    // A scanned token: LexScan's shortcut is not set, nothing to clear.
    LEXSTREAM* st = LexStreamPeek(stream);
    if (st != nullptr && st->This->Valid)
        return st->This->Length;
    return ThisLengthGeneral(static_cast<unsigned short>(stream));
}

extern "C" size_t NextTokenLength(short stream)
{
    LEXSTREAM* st = LexStreamOf(stream);
    return NextTokenText(stream) != nullptr ? st->Next->Length : 0;
}

extern "C" short LexSkipTokens(short stream, const short* tokens, short count)
{
    LEXSTREAM* st = PullStream(stream);
    if (st == nullptr || count < 0 || (count > 0 && tokens == nullptr))
        return LexFail(7);
    short highest = 0;
    for (short k = 0; k < count; ++k) {
        if (tokens[k] < 1)
            return LexFail(7);
        highest = tokens[k] > highest ? tokens[k] : highest;
    }
    unsigned char* map = nullptr;
    size_t bytes = count > 0 ? static_cast<size_t>(highest) / 8 + 1 : 0;
    if (bytes > sizeof st->SkipRoom) {
        map = static_cast<unsigned char*>(allocate(bytes));
        if (map == nullptr)
            return LexFail(1);
    } else if (bytes != 0) {
        map = st->SkipRoom;  // the set before is no longer read
    }
    if (map != nullptr) {
        std::memset(map, 0, bytes);
        for (short k = 0; k < count; ++k)
            map[tokens[k] / 8] |= static_cast<unsigned char>(1u << (tokens[k] % 8));
    }
    if (st->Skip != st->SkipRoom)
        FreeMem(st->Skip);
    st->Skip = map;
    st->SkipBytes = bytes;
    // LexScan's run lists its tokens again with the new set.
    FreeMem(st->ScanTokenMap);
    st->ScanTokenMap = nullptr;
    st->ScanTokens = nullptr;
    return 0;
}

extern "C" KORVAN_HOT_ENTRY short LexScan(short stream, LEXSPAN* span)
{
    // The common call: the shortcut is set, so the run may start here.
    LEXSTREAM* st = LexStreamPeek(stream);
    if (st != nullptr && span != nullptr) [[likely]] {
        if (st->ScanAt != nullptr) [[likely]]
            return ScanArmed(st, span);
    }
    return ScanAndArm(st, span);
}

namespace {

// The end of AdvanceToken's common step once `next` holds the token t > 0
// after the current one, `cur`: the stream steps past the current token
// (which starts at the consumption point). The lines owed go on from the
// bytes owed so far, and nothing needs compacting (what CompactBytes does
// here); anything else is left to a call after everything else, so the
// common step keeps nothing across a call.
// Inline: the inline step's, which keeps neither the lines owed nor the
// source's lag (QuickThis), so only compaction is tested.
template <bool Inline = false>
KORVAN_INLINE short SteppedPast(LEXSTREAM* st, LEXTOKEN* cur, LEXTOKEN* next, short t)
{
    const size_t to = next->TokenStart;
    if constexpr (!Inline)
        st->SourceLag += cur->Length;
    st->This = next;
    st->Next = cur;
    cur->Valid = false;
    if constexpr (Inline) {
        st->StartPointer = to;
        if (to > st->CompactFrom) [[unlikely]]
            return CompactPast(st, to, t);
        return t;
    } else {
        if (st->LinesTo != st->StartPointer || to > st->CompactFrom) [[unlikely]]
            return StepAside(st, to, t);
        st->StartPointer = to;
        st->LinesTo = to;
        return t;
    }
}

// AdvanceToken's common step whole, for a token that the walk inside
// AdvanceToken does not finish (or a table without a walk): the quick scan
// of the token after the current one, then the step past the current one.
// Whatever the quick scan does not settle (a refill, which may fail and
// must then leave the stream as it was, an end of input, a position where
// no token matches) takes the general way, which scans the same position
// again.
[[gnu::noinline]] short AdvanceQuick(LEXSTREAM* st)
{
    LEXTOKEN* cur = st->This;
    LEXTOKEN* next = st->Next;
    short t = st->QuickAdvance == kQuickWalk ? WalkNarrow(st, cur->TokenAfter, next, cur->NextStep)
                            : ScanNarrow(st, cur->TokenAfter, next, static_cast<intptr_t>(cur->NextStep));
    if (t <= 0)
        return AdvanceGeneral(st);
    // The inline step takes the next call when it walks over plain bytes,
    // keeping the lines owed and the source's lag from where this step
    // leaves them; what it stepped past before is counted first, as this
    // step counts.
    // A token the walk backed up to found no first step of the one after
    // it, which the inline step would have to test for: it is left to this
    // step (such tokens are rare).
    LexQuickOff(st);
    const bool quick = st->QuickAdvance == kQuickWalk && next->NextStep != 0;
    t = SteppedPast(st, cur, next, t);
    st->QuickFrom = st->StartPointer;
    st->QuickThis = quick;
    return t;
}

// AdvanceToken for everything but the walk's common case: the common step
// (a pull stream on a token that matched, with nothing looked ahead, and
// narrow dense rows), or the general way.
[[gnu::noinline]] short AdvanceOther(LEXSTREAM* st)
{
    LexQuickOff(st);
    LexDisarmScan(st);
    const LEXTOKEN* cur = st->This;
    if (st->QuickAdvance == kQuickNone || !cur->Valid || cur->Token <= 0 || st->Next->Valid)
        return AdvanceGeneral(st);
    return AdvanceQuick(st);
}

}  // namespace

extern "C" KORVAN_HOT_ENTRY short AdvanceToken(short stream)
{
    // The common step needs a scanned token, which LexScan's shortcut never
    // stands on; everything else goes through AdvanceOther, which clears it.
    LEXSTREAM* st = LexStreamPeek(stream);
    if (st == nullptr)
        return LexFail(7);
    LEXTOKEN* cur = st->This;
    // The common step's common case, inline with nothing kept across a
    // call: a pull stream stands on a token that matched, with nothing
    // looked ahead, and scans with a walk (all that QuickThis says); the
    // token after it ends on a byte whose entry holds
    // the first step of the one after that, after plain steps and bytes
    // kept by looping states. Anything else goes to AdvanceOther or
    // AdvanceQuick, with nothing changed here.
    if (!st->QuickThis)
        return AdvanceOther(st);
    // The sentinel after the bytes held is in place, and the first step of
    // the token after the current one is known and lies within them (all
    // that QuickThis says too).
    const LexWalk& walk = st->TableRows.run.walk;
    const unsigned char* const bytes = st->Bytes;
    const size_t p = cur->TokenAfter;
    WalkAt at{reinterpret_cast<const uintptr_t*>(cur->NextStep), p + 1};
    const unsigned char* const byteClass = walk.byteClass;
    const uintptr_t plainEnd = walk.plainEnd;
    uintptr_t entry;
    for (;;) {
        entry = PlainSteps(byteClass, plainEnd, bytes, at);
        if (static_cast<intptr_t>(entry) < 0)
            break;
        if (entry >= walk.loopEnd)  // not a looping row: a mark
            return AdvanceQuick(st);
        at.row = reinterpret_cast<const uintptr_t*>(entry);
        at.i = KeepState<false>(reinterpret_cast<const unsigned char*>(at.row - 1) - 256, bytes, at.i + 1);
    }
    // The records and the start are read again rather than kept through the
    // walk, which then has registers enough of its own without saving one
    // (the compiler would keep the start it read before the walk: the record
    // is hidden from it, so that it reads the start again).
    cur = Reread(st->This);
    LEXTOKEN* const next = st->Next;
    return SteppedPast<true>(st, cur, next, WalkToken(next, cur->TokenAfter, at.i, at.row, entry));
}

extern "C" short ThisChar(short stream)
{
    LEXSTREAM* st = PullStream(stream);
    if (st == nullptr)
        return -3;
    if (st->StartPointer == st->EndPointer && !LexRefill(st))
        return -3;
    return st->StartPointer < st->EndPointer ? LexCharAt(st, st->StartPointer) : -1;
}

extern "C" short AdvanceChar(short stream)
{
    LEXSTREAM* st = PullStream(stream);
    if (st == nullptr)
        return -3;
    if (st->StartPointer == st->EndPointer && !LexRefill(st))
        return -3;
    if (st->StartPointer == st->EndPointer)
        return -1;
    // The character is consumed without a line count; what is owed before it
    // is counted now, so that nothing scanned from here on finds it owed.
    LexSettleLines(st);
    // A refill that fails after the step has changed nothing else, so taking
    // the step back leaves the stream as it was and a retry loses nothing.
    const bool thisValid = st->This->Valid, nextValid = st->Next->Valid;
    LexQuickOff(st);
    ++st->StartPointer;
    st->This->Valid = false;
    st->Next->Valid = false;
    if (st->StartPointer == st->EndPointer && !LexRefill(st)) {
        --st->StartPointer;
        st->This->Valid = thisValid;
        st->Next->Valid = nextValid;
        return -3;
    }
    return st->StartPointer < st->EndPointer ? LexCharAt(st, st->StartPointer) : -1;
}

namespace {

// PushOne for a character the common step does not take on, `next` its
// entry: a byte the token cannot take (a code that is no byte never gives
// 0), or one for the general step. Apart, so that the common step keeps
// its registers to itself.
[[gnu::noinline]] short PushOther(LEXSTREAM* st, short ch, uintptr_t next)
{
    if (next == 0)
        return EndCommonStep(st, ch);
    return BuildGeneral(st, ch);
}

// One character handed to a by-call stream, as BuildToken takes it.
// The common step: a byte that continues the token from a state with no
// anchor, with room to hold it. One class, one load of the next row, the
// byte stored in the text; the token goes on (the best state is looked for
// only when the general step takes over: see LexPushFast::from).
KORVAN_INLINE short PushOne(LEXSTREAM* st, short ch)
{
    LexPushFast& f = st->Push;
    const uintptr_t next = f.row[f.byteClass[static_cast<unsigned short>(ch)]];
    const size_t end = st->EndPointer;
    if (next > kPushToGeneral && end < st->CharsSize) [[likely]] {
        f.text[end] = static_cast<char>(ch);
        st->EndPointer = end + 1;
        st->Tokens[0].Valid = false;  // This, in push mode
        f.row = reinterpret_cast<const uintptr_t*>(next);
        return 0;
    }
    return PushOther(st, ch, next);
}

}  // namespace

extern "C" short BuildToken(short stream, short ch)
{
    // The handle's record by one index (LexScan's shortcut is never set on
    // a stream built by calls). No test of the kind: every other stream is
    // idle in push mode's terms, so the common step hands its every code to
    // the general step, which turns it away.
    LEXSTREAM* st = LexStreamPeek(stream);
    if (st == nullptr)
        return LexFail(7);
    return PushOne(st, ch);
}

namespace {

// Keeps in the stream what the common step did over the bytes from `at`
// to `stop` that RunBytes took, its state at `row` (the best state is
// looked for when the general step takes over, as after single bytes).
void KeepRun(LEXSTREAM* st, const unsigned char* at, const unsigned char* stop, const uintptr_t* row)
{
    st->Push.row = row;
    st->EndPointer += static_cast<size_t>(stop - at);
    st->Tokens[0].Valid = false;  // This, in push mode
}

// Where the common step's run over a block stopped: `taken` bytes that
// continue the token, `row` the state reached; `next` 0 when the run
// stopped at a byte the token cannot take, kPushToGeneral when the bytes or
// the held room ran out or the byte must go the per-byte way.
struct PushRun {
    size_t taken;
    const uintptr_t* row;
    uintptr_t next;
};

// The common step over at most `size` bytes from `at` with the scan state
// in registers, `held` characters held, through the stream's `byteClass`:
// the bytes that continue the token and fit the held room, their low bytes
// stored in the text. The stream keeps none of it (KeepRun or the token's
// end does). An idle stream's step stops at the first byte.
KORVAN_INLINE PushRun RunBytes(const LEXSTREAM* st, const unsigned char* byteClass, size_t held,
                               const unsigned char* at, size_t size)
{
    const LexPushFast& f = st->Push;
    const size_t room = st->CharsSize - held;
    const size_t limit = size < room ? size : room;
    const uintptr_t* row = f.row;
    if (limit == 0)
        return PushRun{0, row, kPushToGeneral};
    // The first byte is stepped before anything is stored: an idle stream's
    // step stops there, and its text pointer may be null or stale.
    unsigned char c = at[0];
    uintptr_t next = row[byteClass[c]];
    if (next <= kPushToGeneral)
        return PushRun{0, row, next};
    char* const text = f.text + held;
    text[0] = static_cast<char>(c);
    row = reinterpret_cast<const uintptr_t*>(next);
    // From the second byte on each is stored before its step: the byte the
    // run stops at lands in room past the held characters, where the
    // token's end puts the terminator and nothing else reads.
    size_t k = 0;
    for (;;) {
        if (++k == limit)
            return PushRun{limit, row, kPushToGeneral};
        c = at[k];
        text[k] = static_cast<char>(c);
        next = row[byteClass[c]];
        if (next <= kPushToGeneral)
            return PushRun{k, row, next};
        row = reinterpret_cast<const uintptr_t*>(next);
    }
}

// The run ends the token when it stopped at a byte the token cannot take
// in a state that accepts plainly: the token is the held bytes and the
// run's, the byte after them starts the next one. Gives the token.
template <bool AfterToken = false>
KORVAN_INLINE short EndRun(LEXSTREAM* st, const uintptr_t* first, const unsigned char* byteClass, size_t held,
                           const unsigned char* at, const PushRun& run)
{
    const unsigned char c = at[run.taken];
    return FinishPushToken<AfterToken>(st, held + run.taken, LexPushRowToken(run.row), c, first[byteClass[c]]);
}

// BuildTokens for what its first run leaves: the run over the bytes from
// `bytes` stopped at `stop` (the state reached `row`, nothing of it kept in
// the stream yet) at the end of the bytes, or before a byte that goes the
// per-byte way (one the token cannot take when it must give bytes back, a
// byte for the general step, the held room full). Runs and single bytes
// alternate until a token, an error or the end.
[[gnu::noinline]] short BlockGeneral(LEXSTREAM* st, const unsigned char* bytes, const unsigned char* stop,
                                     const unsigned char* end, size_t* taken, const uintptr_t* row)
{
    const unsigned char* at = bytes;
    short result = 0;
    for (;;) {
        if (stop != at)
            KeepRun(st, at, stop, row);
        at = stop;
        if (at == end)
            break;
        result = PushOne(st, *at++);
        if (result == -3 && lexerror == 1) {
            --at;  // with no memory the byte is not held: it is the caller's to hand again
            break;
        }
        if (result != 0 || at == end)
            break;
        const uintptr_t* const first = st->Push.first;
        const unsigned char* const byteClass = st->Push.byteClass;
        const PushRun run = RunBytes(st, byteClass, st->EndPointer, at, static_cast<size_t>(end - at));
        stop = at + run.taken;
        row = run.row;
        if (run.next == 0 && run.row >= st->Push.acceptFrom) {
            result = EndRun(st, first, byteClass, st->EndPointer, at, run);
            at = stop + 1;
            break;
        }
    }
    *taken = static_cast<size_t>(at - bytes);
    return result;
}

// BuildTokens' refusals and its call with no bytes.
[[gnu::noinline]] short BlockChecked(LEXSTREAM* st, const char* bytes, size_t size, size_t* taken)
{
    if (taken != nullptr)
        *taken = 0;
    if (st == nullptr || st->Kind != kByCallStream || taken == nullptr || (bytes == nullptr && size != 0))
        return LexFail(7);
    return 0;
}

// BuildTokens' first run, from `held` characters held: the token it ends
// is returned with no further test, anything else leaves by a tail call.
template <bool AfterToken>
KORVAN_INLINE short FirstRun(LEXSTREAM* st, size_t held, const char* bytes, size_t size, size_t* taken)
{
    const auto* from = reinterpret_cast<const unsigned char*>(bytes);
    // The rows' pointers are loaded once: the run's stores to the text
    // could alias them and have them loaded again at the token's end.
    const uintptr_t* const first = st->Push.first;
    const unsigned char* const byteClass = st->Push.byteClass;
    const PushRun run = RunBytes(st, byteClass, held, from, size);
    if (run.next != 0 || run.row < st->Push.acceptFrom)
        return BlockGeneral(st, from, from + run.taken, from + size, taken, run.row);
    *taken = run.taken + 1;
    return EndRun<AfterToken>(st, first, byteClass, held, from, run);
}

// BuildTokens for everything but its common case: the refusals, then a
// stream that holds characters of a token begun before (or that has not
// reported a token yet).
[[gnu::noinline]] short BlockEntry(LEXSTREAM* st, const char* bytes, size_t size, size_t* taken)
{
    // A size of 0 goes the general way, which takes nothing.
    if (st == nullptr || st->Kind != kByCallStream || taken == nullptr || bytes == nullptr)
        return BlockChecked(st, bytes, size, taken);
    return FirstRun<false>(st, st->EndPointer, bytes, size, taken);
}

}  // namespace

extern "C" short BuildTokens(short stream, const char* bytes, size_t size, size_t* taken)
{
    // The common case: a by-call stream that stands right after a token's
    // end (This is Tokens[0] in push mode: while the common step runs, a
    // valid record means one character held and scanned, which LexSyncPush
    // and the token's end keep so and taking a character ends). An idle
    // stream's step stops at the first byte, before the count of held
    // characters matters. No shortcut of LexScan's to clear: only by-call
    // streams go on.
    LEXSTREAM* st = LexStreamPeek(stream);
    if (st != nullptr && LexValidByCall(&st->Tokens[0]) && taken != nullptr && bytes != nullptr)
        return FirstRun<true>(st, 1, bytes, size, taken);
    return BlockEntry(st, bytes, size, taken);
}

}  // namespace korvan::engine
