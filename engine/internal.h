// The engine's internal records (object slots, streams, tokens, sources),
// the slot tables and their lock, and the calls its modules make to each
// other, all in namespace korvan::engine; applications see only KORVAN.H.
#ifndef KORVAN_ENGINE_INTERNAL_H
#define KORVAN_ENGINE_INTERNAL_H

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

#include "KORVAN.H"
#include "lock.h"
#include "table_view.h"
#include "utility.h"

namespace korvan::engine {

// Threads. Each stream is used by one thread at a time, so its record, its
// sources and its token texts need no lock. What threads share is guarded
// here: the slot tables of objects, streams and sources take and give back
// slots under `tableLock`, which also guards each object's stream count and
// the building of its dense rows; the scan reaches a slot by its index
// without the lock (LexSlotTable::At). An object's table and rows do not
// change while any stream uses it, since it cannot be freed then.
inline constinit Lock tableLock;

// The rows in the form the pull scan's inner loop runs: bytes fall into
// classes (bytes that every state treats alike share one), and the states
// are renumbered into run indices with the accepting ones last, so a step
// is next = step[offset + byteClass[b]] and a state accepts when its offset
// is at least acceptFrom. An offset is a run index shifted left by `shift`
// (the class count rounded up to a power of two). A step of 0 is no
// transition; kRunGeneral a target the loop leaves to the general step (an
// anchored state); below 0 otherwise, in a state that accepts, no
// transition either: the token ends there, and the negated entry is the
// first step of the next token from the start state on the same byte. Run
// index 0 is no state.
inline constexpr int32_t kRunGeneral = INT32_MIN;

// LexScan's walk over the same states: each state a row of pointer-sized
// entries, one per byte class, each the address of the target's row, so a
// step is one load indexed by the byte's class with nothing added on the
// chain from one step to the next. The rows fall into four groups, in this
// order: not accepting without a self-loop, accepting without one,
// accepting with one, not accepting with one; every other entry is above
// every row, so one comparison with plainEnd tells a plain step (to a state
// without a self-loop) from everything else. Those entries: kWalkStop no
// transition; kWalkGeneral a target left to the general step; kWalkNext
// joined to a row's address, in an accepting state, no transition either:
// the token ends there and the row is the next token's first step from the
// start state on the same byte (the only entries with the sign bit set).
// The word before a row holds its state's token as LexMatchedWord gives it
// (0 when it does not accept); a row with a self-loop has before that word
// 256 bytes, 1 for a byte that keeps it there, and before those its
// LexKeepSet. Rows whose addresses reach kWalkLimit (the upper half of a
// 32-bit address space) cannot be told from these marks: the table then
// gets no walk, and LexScan takes its tokens the general way.
inline constexpr uintptr_t kWalkNext = uintptr_t{1} << (sizeof(uintptr_t) * 8 - 1);
inline constexpr uintptr_t kWalkStop = kWalkNext - 1;
inline constexpr uintptr_t kWalkGeneral = kWalkNext - 2;
// The walk needs no test of the buffer's end per byte: the byte after the
// last one it may take is kWalkSentinel (an end marker's byte, or one stored
// past the buffered bytes), which has a class of its own whose entry is
// kWalkLimit in every row; where that is not the end, the row's entry at
// `sentinelColumn` is the byte's own.
inline constexpr unsigned char kWalkSentinel = 0xFF;
inline constexpr uintptr_t kWalkLimit = kWalkNext - 3;

// The few bytes that stop a looping state (or the few that keep it), for a
// skip of its kept bytes sixteen at a time: each byte of the set repeated
// in its own lane of 16, the lanes a set of fewer bytes leaves over
// repeating its first. `flip` is all 0 when the set is of the bytes that
// stop the state (kWalkSentinel always among them), all 0xFF when it is of
// those that keep it. A set of two bytes or fewer has the form kTwoKeepSet,
// whose skip compares only the first two lanes, one of three or four the
// form kLanesKeepSet; in the form kNoKeepSet the set does not fit (an
// identifier's state, a run of blanks of six kinds): the skip then goes
// byte by byte on the keep map. (One range and a few bytes were tried for
// the blanks: a block of them costs more than the short runs it skips.)
inline constexpr size_t kKeepLanes = 4;
inline constexpr uint32_t kTwoKeepSet = 0;
inline constexpr uint32_t kLanesKeepSet = 1;
inline constexpr uint32_t kNoKeepSet = 2;
struct LexKeepSet {
    unsigned char lanes[kKeepLanes][16];
    unsigned char flip[16];
    uint32_t form;
    uint32_t unused;
};
static_assert(sizeof(LexKeepSet) % sizeof(uintptr_t) == 0);

// Fills a looping row's LexKeepSet from its keep map (LayOutWalk).
void LexFillKeepSet(LexKeepSet& set, const unsigned char* keep);

// The first byte from c on that does not keep a looping state where it is
// (`keep`: its 256 entries of the walk's rows), eight bytes a round. The
// sentinel after the run's last byte keeps no state, so no other test of
// the end is needed.
template <size_t... K>
[[gnu::always_inline]] inline const unsigned char* LexKeepBytewise(const unsigned char* keep,
                                                                  const unsigned char* c, std::index_sequence<K...>)
{
    for (;; c += sizeof...(K)) {
        const unsigned char* stop = nullptr;
        // The first byte of the round that keeps no state, in order.
        if (((keep[c[K]] == 0 ? (stop = c + K, true) : false) || ...))
            return stop;
    }
}

// The position of the first byte from i on outside the kept bytes, by the
// row's LexKeepSet (before its keep map) sixteen at a time, or byte by byte
// where it has none. A block of 16 is read only from a byte the state keeps
// (or the first one), so it starts at or before the sentinel, and the 15
// bytes it may read past that lie in the room after the bytes held or the
// slack that follows it. The loops hold the set, its flip too, in vector
// registers only, so the walk around a skip needs no other register for it.
[[gnu::always_inline]] inline size_t LexKeepBlocks(const unsigned char* keep, const unsigned char* bytes, size_t i)
{
    const auto* set = reinterpret_cast<const LexKeepSet*>(keep - sizeof(LexKeepSet));
#if defined(__SSE2__)
    auto load = [](const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    // A bit for each byte of the block that stops the state, given a byte
    // set for each byte in the set.
    auto stops = [](__m128i in, __m128i flip) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_xor_si128(in, flip)));
    };
    // The states without a set (identifiers) come here most often: one
    // test sends them on to the byte loop.
    if (const uint32_t form = set->form; form != kNoKeepSet) {
        if (form == kTwoKeepSet) {
            const __m128i l0 = load(set->lanes[0]), l1 = load(set->lanes[1]), flip = load(set->flip);
            for (;; i += 16) {
                const __m128i v = load(bytes + i);
                if (const unsigned m = stops(_mm_or_si128(_mm_cmpeq_epi8(v, l0), _mm_cmpeq_epi8(v, l1)), flip);
                    m != 0)
                    return i + static_cast<size_t>(__builtin_ctz(m));
            }
        }
        // kLanesKeepSet.
        const __m128i l0 = load(set->lanes[0]), l1 = load(set->lanes[1]), l2 = load(set->lanes[2]),
                      l3 = load(set->lanes[3]), flip = load(set->flip);
        for (;; i += 16) {
            const __m128i v = load(bytes + i);
            if (const unsigned m = stops(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, l0), _mm_cmpeq_epi8(v, l1)),
                                                      _mm_or_si128(_mm_cmpeq_epi8(v, l2), _mm_cmpeq_epi8(v, l3))),
                                         flip);
                m != 0)
                return i + static_cast<size_t>(__builtin_ctz(m));
        }
    }
#else
    (void)set;
#endif
    return static_cast<size_t>(LexKeepBytewise(keep, bytes + i, std::make_index_sequence<8>()) - bytes);
}

// LEXSTREAM's QuickAdvance.
inline constexpr unsigned char kQuickNone = 0;
inline constexpr unsigned char kQuickRun = 1;
inline constexpr unsigned char kQuickWalk = 2;

struct LexWalk {
    const uintptr_t* start;  // the start state's row (null: no walk)
    const unsigned char* byteClass;  // 256 entries: each byte's column
    uintptr_t plainEnd;      // the rows of the states without a self-loop end here
    uintptr_t acceptFrom;    // rows of the accepting states
    uintptr_t acceptSpan;
    uintptr_t loopFrom;      // rows of the states with a self-loop
    uintptr_t loopSpan;
    size_t sentinelColumn;
    // loopFrom + loopSpan. The looping rows start at plainEnd, so an entry
    // that is not plain, not below 0 and below loopEnd is one of them.
    uintptr_t loopEnd;
};

struct LexRun {
    const int32_t* step;
    const unsigned char* byteClass;  // 256 entries
    const short* token;    // by run index: the token of an accepting state
    const short* state;    // by run index: the table's state number
    const int32_t* offset; // by table state (1 .. states): its offset
    int32_t acceptFrom;
    unsigned shift;
    // The start state's offset when LexScan's run may start tokens there
    // (the start state accepts nothing by itself); 0 when it may not.
    int32_t startOffset;
    // LexScan's rows, built when startOffset is not 0.
    LexWalk walk;
};

// A wide table without runtime rows as LexScan's comb run reads it in
// place: each state's two row words (token and anchors, comb base) from
// `rows` on, the comb's slots, and the class of every byte, case-folded for a
// case-insensitive table. byteClass is null when there is no comb run (a
// 16-bit table, rows built, or a start state that accepts by itself).
struct LexComb {
    const uint32_t* rows;
    const uint32_t* slots;
    const unsigned char* byteClass;  // 256 entries
    uint32_t start;
};

// The dense rows of an object's table, built at its first scan: row s,
// entry c is the next state from s on character c, for 1 <= s <= states
// (0 when the table is read through its groups); accept as in LexDenseView.
// The pull scan's form of the rows (run, with its walk) is built with them
// for a pull stream, and for an object that only push streams have scanned
// at its first pull scan (runBuilt), since push mode never reads it.
struct LexDense {
    short* rows = nullptr;
    short* accept = nullptr;  // in the rows' block
    // The class of each byte (256 entries, in the rows' block), as
    // run.byteClass numbers them: bytes share one when their columns are equal.
    unsigned char* byteClass = nullptr;
    size_t states = 0;
    bool built = false;
    bool runBuilt = false;
    LexRun run{};     // the pull scan's form of the same rows
    LexComb comb{};   // a wide table's comb run, when it has no rows
    uintptr_t* walkRows = nullptr;  // the block of run.walk's rows
};

// The rows BuildToken's common step runs on (push_rows.cpp): bytes fall into
// classes, and a state is its row, so that a step is one load,
// next = row[byteClass[code]]: 0 no transition, kPushToGeneral a code that
// is no byte or a target the general step must decide (an accepting state
// with anchors or a token beyond the 16-bit result, or one beyond the
// rows), else the target's row. A state accepts plainly when its row lies
// at acceptFrom or after. Before each row's entries lie the state's token
// (0 none) and its table state (kPushRowToken, kPushRowState).
struct LexPushRows {
    const uintptr_t* const* rowOf;   // by table state (1 .. states): its row
    const unsigned char* byteClass;  // by 16-bit character code: 65536 entries
    const uintptr_t* acceptFrom;
    const uintptr_t* first;          // the start state's row
    size_t states;
    size_t width;                    // entries of a row: the classes
};

// The entry of a step the general step takes, and the places of a push
// row's token and table state before its entries.
constexpr uintptr_t kPushToGeneral = 1;
constexpr size_t kPushRowHead = 2;
constexpr ptrdiff_t kPushRowToken = -1;
constexpr ptrdiff_t kPushRowState = -2;

inline short LexPushRowToken(const uintptr_t* row)
{
    return static_cast<short>(static_cast<intptr_t>(row[kPushRowToken]));
}

// One slot of the object table.
struct LEXOBJSLOT {
    // LexScan's token list for the streams that skip no tokens (see
    // LEXSTREAM::ScanTokens), built under tableLock at the first scan that
    // needs it and read without the lock (LexSharedScanTokens).
    short* ScanTokens;
    // The same for the streams that skip the tokens of SkipMap (SkipBytes
    // bytes, as LEXSTREAM::Skip): the set of the first stream that scanned
    // with skipped tokens, kept until the object is freed so that streams
    // opened one after another with the same set share one list. Set under
    // tableLock, SkipTokens last, and read without the lock.
    short* SkipTokens;
    unsigned char* SkipMap;
    size_t SkipBytes;
    LEXOBJECT* Object;
    char** TextTab;     // token texts of a loaded object, else null
    char** FlagTab;     // flag records of a loaded object, else null
    unsigned InUse : 1;
    unsigned Owned : 1; // the engine allocated the object's memory
    size_t Streams;     // open streams scanned with this object; it cannot be freed while any are
    LexDense Dense;
    // What of Dense is built (1 the rows, 2 the run as well), set under
    // tableLock after Dense and read without it, so that a stream's lookup
    // of rows that are built takes no lock.
    unsigned char DenseReady;
    LexPushRows* PushRows;  // null when the table has none (too large, or no memory)
    bool PushBuilt;
};

// Enters a table that has been checked as an object: its handle, or -3
// with lexerror 1 when no slot can be had. LexSetObject checks first; the
// loader checks the file.
short LexEnterObject(LEXOBJECT* object);

// The slot named by an object handle, or null when the handle is not valid.
LEXOBJSLOT* LexObjectSlot(short handle);

// Frees the blocks of an object the loader built (the slot's Owned bit is
// set); the slot itself is cleared by the caller.
void LexReleaseLoaded(LEXOBJSLOT* slot);

// Stream kinds, as LexLineInfo reports them. While a function stream's
// character function runs, the stream's kind reads kBusyFunctionStream,
// which every call that could change the stream refuses (lexerror 7), so a
// call the function makes on its own stream cannot pull the stream from
// under the scan; the scanning calls test it in the same comparison that
// turns away by-call streams.
enum : unsigned char {
    kStringStream = 0,
    kFileStream = 1,
    kFunctionStream = 2,
    kByCallStream = 3,
    kBusyFunctionStream = 4,
};

// A scanned token. Positions index the stream's Chars; sizes are as wide as
// the platform's so a line of any length scans.
// Token, Valid and TextReady are the record's first four bytes, so that the
// common calls test them in one word (LexTokenWord).
struct LEXTOKEN {
    short Token;        // token number; 0 no match; -1 end of input
    bool Valid;
    bool TextReady;     // Text holds the token's text; the pull scan leaves it to the text calls
    // Set in a by-call stream's current record (Tokens[0], which push mode
    // never exchanges) for as long as the stream is open, so that
    // BuildTokens tells its common case (a valid record: right after a
    // token's end) from Valid and this in one compare (LexValidByCall).
    bool ByCall;
    size_t TokenStart;  // first character
    char* Text;         // low bytes of the token's characters, terminated
    // The character after the last one (TokenStart for an end of input that
    // occupies no position, TokenStart + 1 in a record of no match): where
    // the scan after the token starts. Push mode keeps none (Length, from 0,
    // says where the token ends). Not next to TokenStart: the walk's step
    // then stores each of the two with a plain move rather than pairing them
    // in a vector register first.
    size_t TokenAfter;
    size_t TextSize;    // capacity of Text: kFirstText at least
    size_t Length;      // characters of the token (Text may hold NUL bytes)
    // The pull scan's first step of the token after this one, from the start
    // state on the byte right after it, when the scan found it on the way
    // (the token ended in an accepting state that has no transition on that
    // byte); 0 when not. A run offset, or the address of the target's walk
    // row when the table has a walk (LexWalk). Valid while the bytes after
    // the token and the table stay: what changes them clears it.
    uintptr_t NextStep;
};

// A token record's first word, where the platform lays it out so
// (little-endian): Token in the low half, Valid in bit 16, TextReady in bit
// 24. A valid record whose text has not been copied is kWordMatched plus
// its token.
inline constexpr bool kTokenWord = std::endian::native == std::endian::little && offsetof(LEXTOKEN, Valid) == 2 &&
                                   offsetof(LEXTOKEN, TextReady) == 3;
inline constexpr uint32_t kWordMatched = uint32_t{1} << 16;
inline constexpr uint32_t kWordReady = uint32_t{1} << 24;

inline uint32_t LexTokenWord(const LEXTOKEN* rec)
{
    uint32_t word;
    std::memcpy(&word, rec, sizeof word);
    return word;
}

// Valid, not 0 and not the end, its text not yet asked for.
inline bool LexMatchedUntold(const LEXTOKEN* rec)
{
    if constexpr (kTokenWord)
        return LexTokenWord(rec) - (kWordMatched + 1) < 0x7FFF;
    else
        return rec->Valid && rec->Token > 0 && !rec->TextReady;
}

// Valid, not 0 and not the end, its text ready (push mode's always is).
inline bool LexMatchedReady(const LEXTOKEN* rec)
{
    if constexpr (kTokenWord)
        return LexTokenWord(rec) - (kWordMatched + kWordReady + 1) < 0x7FFF;
    else
        return rec->Valid && rec->Token > 0 && rec->TextReady;
}

// Token t (1 and up) as the first word of a record that matched it, its
// text not yet copied, where records have that word (kTokenWord); t itself
// where they do not. Either way the low 16 bits are t.
inline uint32_t LexMatchedWord(short t)
{
    return (kTokenWord ? kWordMatched : 0) | static_cast<unsigned short>(t);
}

// Records token t (1 and up) as valid, its text not yet copied.
inline void LexSetMatched(LEXTOKEN* rec, short t)
{
    if constexpr (kTokenWord) {
        const uint32_t word = LexMatchedWord(t);
        std::memcpy(rec, &word, sizeof word);
    } else {
        rec->Token = t;
        rec->Valid = true;
        rec->TextReady = false;
    }
}

// Valid and ByCall both set.
inline bool LexValidByCall(const LEXTOKEN* rec)
{
    if constexpr (kTokenWord && offsetof(LEXTOKEN, ByCall) == 4 && offsetof(LEXTOKEN, TokenStart) >= 6) {
        // One load of the four bytes from Valid on: Valid, TextReady, ByCall
        // and a byte of padding, TextReady and the padding masked off.
        uint32_t flags;
        std::memcpy(&flags, &rec->Valid, sizeof flags);
        return (flags & 0x00FF00FFu) == 0x00010001u;
    } else {
        return rec->Valid && rec->ByCall;
    }
}

// The dense rows of an object's table: row s, entry c is the next state from
// s on character c, for 1 <= s <= states; states is 0 when the table is read
// through its groups instead. accept[s] is state s's token when it accepts
// whatever comes before and after, 0 when it accepts nothing, and -1 when its
// node must decide (anchors).
struct LexDenseView {
    const short* rows;
    size_t states;
    const short* accept;
    // Valid when states is not 0; for a view without the pull scan's run
    // (LexDenseFor), only its byteClass, the rows' classes.
    LexRun run;
    LexComb comb;
};

struct LEXFILE;

// Bytes allocated after a pull stream's Bytes beyond its BytesSize, so that
// a short token's text is copied with one fixed 16-byte move wherever the
// token ends.
constexpr size_t kBytesSlack = 16;

// The text room every token record has from its stream's opening on (a
// copy of a token shorter than 16 bytes is one fixed 16-byte move, which
// needs no test of the room).
constexpr size_t kFirstText = 32;
static_assert(kFirstText >= 16 && kBytesSlack >= 16);

// Sets the kBytesSlack bytes after the first `held` of a stream's Bytes: a
// skip of a looping state's kept bytes reads blocks of 16 that run up to 15
// bytes past the sentinel after the bytes held, and a short token's text is
// copied with one 16-byte move. What those bytes hold never changes a
// result, but they are set rather than read unset. Bytes past them are
// set as they come, one refill at a time (compaction and the calls that
// take buffered bytes back only move the end down over bytes set before),
// so a buffer is never cleared whole.
inline void LexSetAfterHeld(unsigned char* bytes, size_t held)
{
    std::memset(bytes + held, 0, kBytesSlack);
}

// The row and classes of an idle push stream, which every stream starts
// with: every code falls in class 0, whose one entry leaves it to the
// general step, so a stream that is not built by calls never gets past
// BuildToken's first lookup. (The classes are never written; zero-filled at
// start, they take no space in the program.)
inline constexpr uintptr_t kPushIdleRow[1] = {kPushToGeneral};
inline unsigned char lexPushIdleClasses[65536];

// Push mode's common step in BuildToken. While the stream is not idle
// (LexPushIdle), every character it holds has been scanned through the
// push rows: `row` is the row of the state reached, `bestRow` that of
// the accepting state whose token would be reported (null: none), at
// BestEnd (as of `from`, below);
// BuildState and BestToken are then stale, and the general step brings
// them up to date before it runs. An idle stream's row and classes send
// every byte to the general step.
// `text` is the look-ahead record's text buffer (never valid in push mode;
// its Text field is written back by LexSyncPush, not at each token's end),
// which holds the low bytes of the held characters as they come: at the
// token's end the two records exchange their text buffers, and the text
// needs no copy (push mode never exchanges the records themselves: This is
// Tokens[0]). Both records' text buffers have room for CharsSize + 1.
// The common step stores a character only there: Chars holds the codes
// below `from`, and StartPointer is behind while characters from `from` on
// are held; LexSyncPush brings both up to date. `from` is 0 right after a
// token's end: the one character held is scanned, but not yet consumed as
// the next character would consume it. While This (Tokens[0]) stays valid
// after that end, the positions and `from` stay as the end left them:
// BuildTokens counts on it and writes them no more.
struct LexPushFast {
    const uintptr_t* row = kPushIdleRow;
    const unsigned char* byteClass = lexPushIdleClasses;
    char* text;
    const uintptr_t* acceptFrom;
    const uintptr_t* bestRow;
    // The per-character step keeps no best state: bestRow and BestEnd are
    // as the scan of the first `from` held characters left them, which
    // reached the state at `fromRow` (the start state's when `from` is 0);
    // LexSyncPush walks the characters from there again for it, once per
    // stretch of the common step that does not end in a token.
    const uintptr_t* fromRow;
    size_t from;
    const uintptr_t* first;  // the start state's row, for the token's end
};

// One input stream: the characters the scanner reads and the bookkeeping of
// both scanning modes. Pull streams hold their input as bytes in Bytes, with
// the places where an input ended (end markers, which are no byte) listed
// apart in Marks; push streams hold the codes handed to BuildToken in Chars.
// Positions (StartPointer, EndPointer, token positions) index the one array
// the stream's mode uses.
struct LEXSTREAM {
    size_t CurrentFile;     // innermost source record; 0 = none
    LEXFILE* Source;        // the record CurrentFile names (records never move); null for none
    size_t ObjectIndex;     // object slot whose table scans this stream
    LEXTOKEN* This;         // current token, one of Tokens
    LEXTOKEN Tokens[2];     // exchanged by exchanging This and Next
    // The look-ahead token, the other one. Not next to This: the step that
    // exchanges them then stores each with one plain move rather than
    // pairing them in a vector register first.
    LEXTOKEN* Next;
    LEXCHARFUNC Callback;   // character function of a function stream
    size_t StartPointer;    // first character not yet consumed
    size_t EndPointer;      // characters held
    // Where the current token's line starts, counted (like Base) from the
    // stream's first character, so the column stays right when compaction
    // drops the start of a long line: the column of position p is
    // Base + p - LineStart.
    size_t LineStart;
    size_t Base;            // characters dropped from the front of Bytes so far
    unsigned char* Bytes;   // pull streams: the input's bytes
    size_t BytesSize;       // their room; kBytesSlack more bytes follow, never held
    // BytesSize / 2, kept with it: a token stepped past that ends after
    // this position compacts Bytes.
    size_t CompactFrom;
    size_t* Marks;          // pull streams: positions of end markers in Bytes, ascending
    size_t MarkCount;
    size_t MarkCap;
    // Marks' first room, in the record: most streams never hold more end
    // markers than this at once, so they need no allocation for them.
    size_t MarkRoom[4];
    short* Chars;           // push streams: the codes held
    size_t CharsSize;
    // LexLineInfo's progress on the current line: the line numbered
    // LineSerial (a new number for every new line or text) has been searched
    // for its end up to LineWalk (counted like LineStart); LineDone once the
    // end is buffered.
    size_t LineSerial;
    size_t LineWalkSerial;
    size_t LineWalk;
    bool LineDone;
    size_t Uid;             // tells streams apart for LexLineInfo's cached line text
    unsigned char Kind;
    bool AtLineStart;           // push mode: the next token starts a line
    bool AnchorPending;         // push mode: a right-anchored state waits for its next character
    short BestToken;            // push mode scan state between calls
    size_t BestEnd;
    LexState BuildState;
    LexState BestState;         // push mode: the state BestToken was taken from
    LexPushFast Push;
    const LexPushRows* PushRows; // push mode: the object's push rows, looked up with Table
    // Push mode: the leading held characters whose low bytes the look-ahead
    // record's text holds already (while the common step runs, all of them),
    // so that the common step resumes without copying them again.
    size_t PushTextHeld;
    long LineNumber;            // newlines consumed in the current file
    // The classic calls count lines lazily: the tokens stepped past from
    // Bytes position LinesFrom up to LinesTo have not yet been counted into
    // LineNumber, LineStart and the source's line start. LexSettleLines
    // counts them, and runs before anything reads that line state or
    // changes the bytes or the source (a refill, compaction, a nested file
    // starting or ending, submitted text). A token stepped past that does
    // not start at LinesTo (something else consumed the bytes between)
    // settles what is owed and starts a new range at the token.
    size_t LinesFrom;
    size_t LinesTo;
    // The object that scans the stream and its dense rows, remembered by the
    // first scan; null once LexChangeTable gives the stream another object,
    // so the next scan looks them up again.
    const LEXOBJECT* Table;
    LexDenseView TableRows;
    // AdvanceToken's common step may run (not kQuickNone): Table is set,
    // narrow, with dense rows, and the stream is pulled and not inside its
    // own source's call; kQuickWalk when Table has a walk (LexWalk), which
    // the step then walks.
    unsigned char QuickAdvance;
    int32_t QuickStart;         // the run offset of Table's start state, for that step
    // AdvanceToken's inline step may step past This, so that its entry is
    // one test: This holds a token that matched, nothing is looked ahead and
    // the step walks (kQuickWalk); an end marker's byte is the sentinel, so
    // the step leaves a token that reaches one to the common step. Only the
    // common step sets it, where it knows all of that, and the inline step
    // leaves it set; whatever could change any of it (every call that
    // exchanges or scans the records among them) clears it first
    // (LexQuickOff). While it is set, the step before also left what the
    // inline step then takes without a test: the walk's sentinel stored
    // right after the bytes held (compaction stores it again where they
    // end), the lines owed reaching the consumption point, and This's
    // NextStep set (not 0; a token has one only when it ends before the
    // last byte held, so the step it names lies within them). The inline
    // step then keeps neither LinesTo nor SourceLag: the lines owed reach
    // StartPointer, and the bytes from QuickFrom up to it are owed to the
    // source as well; LexQuickSettle brings both up to date before either
    // is read and when the flag is cleared.
    bool QuickThis;
    size_t QuickFrom;
    size_t Slot;                // the stream's slot index (handle - 1)
    // Tokens LexScan consumes without returning: bit t of the map for token
    // t, SkipBytes bytes of it; null when none are skipped. A map of tokens
    // below 8 * sizeof SkipRoom is held in SkipRoom, so that setting one
    // on a new stream allocates nothing.
    unsigned char* Skip;
    size_t SkipBytes;
    unsigned char SkipRoom[16];
    // Bytes of tokens the stream has stepped past that its source's
    // consumption point has not yet moved past: the classic calls add to it
    // per token, and it is settled (LexSyncSource) before anything reads or
    // moves that point or changes the source, so the source sees what it
    // would have seen token by token.
    size_t SourceLag;
    // LexScan's run by run index: the token of each accepting state, 0 for
    // one whose token is skipped, -1 for a state that does not accept. Null
    // while the run may not start here: before the first LexScan looks the
    // table up, after LexChangeTable or LexSkipTokens, and while the
    // stream's own source's function runs. ScanTokenMap holds the list.
    const short* ScanTokens;
    short* ScanTokenMap;
    // LexScan's note of the line it stands in, so that a token it returns
    // costs one test for the newline and the compaction: valid while
    // LineSerial is NoteSerial (every call that moves the line start or
    // changes buffered bytes, rather than appending, starts a new serial),
    // and cleared by compaction. From the position where the note was made
    // up to NoteLimit the bytes hold no newline and lie in the first half
    // of Bytes; NoteLine is LineNumber + 1, and NoteLineStart the line start
    // as a position in Bytes (mod 2^64, so Base + p - LineStart is
    // p - NoteLineStart).
    size_t NoteSerial;
    size_t NoteLimit;
    size_t NoteLine;
    size_t NoteLineStart;
    // LexScan's shortcut: ScanAt, its position as a pointer into Bytes
    // (which StartPointer is not kept up to date with), while the next
    // LexScan may start its run with no other test, null otherwise, so that
    // the one test at its entry is the position's first load; the run's
    // tokens are then ScanTokens. Only LexScan sets it (LexArmScan, on its
    // way out), and only when the run may start at the stream's position on
    // its walk, no token is scanned, no end marker is buffered from the
    // position on but as the last buffered byte (an input's end: the run
    // stops there as at the sentinel, and takes its limit from the marker),
    // no lines are owed, the note is current and the sentinel stands after
    // the buffered bytes. Every other call that finds the stream by its handle
    // (LexStreamOf) settles and clears it (LexDisarmScan), since any of them
    // may move the position, change the bytes, the table, the skipped tokens
    // or the records; the few hot ones that leave a stream with a scanned
    // token as it is look it up with LexStreamPeek and settle it on their
    // other ways.
    // While it is set, the row of the first step of the token at ScanAt, on
    // the byte there (ScanRow), and the entry of that row for the byte
    // after (ScanStep: every call starts with the test of the token's
    // second step, which the call before looked up as it returned, so a
    // call's first step waits for no load of the position and its bytes);
    // where the position stood when SourceLag was last settled
    // (ScanFrom: SourceLag lacks the bytes from there to ScanAt);
    // the note as pointers: no newline before NoteEnd, the line starting at
    // address NoteLineAt (mod 2^64), whose number NoteLine stays; and
    // ScanLines, the newlines the shortcut has consumed that the line state
    // (LineNumber, LineStart, LineSerial, the note's indices, the source's
    // line start) does not count yet.
    const unsigned char* ScanAt;
    const uintptr_t* ScanRow;
    uintptr_t ScanStep;
    const unsigned char* ScanFrom;
    const unsigned char* NoteEnd;
    uintptr_t NoteLineAt;
    size_t ScanLines;
    // The shortcut's look ahead for the newlines after the note's: while
    // NewlineLast is not 0, NoteEnd holds a newline before NewlineAt + 64
    // and NewlineBits has bit k set for each newline at NewlineAt + k after
    // it, so that a short line's end costs no new look. Each look takes the
    // 64 bytes from NewlineAt, which may start no later than NewlineLast
    // (the bytes looked at are buffered and lie in the first half of
    // Bytes). The shortcut's setting clears it (NewlineLast 0).
    uint64_t NewlineBits;
    uintptr_t NewlineAt;
    uintptr_t NewlineLast;
    // Room for Bytes' first block in the record's own block, sized at open
    // for a short string source (what its first refill asks for): such a
    // stream takes one block, not two. Bytes that outgrow it move to a
    // block of their own; null with size 0 for every other stream.
    unsigned char* BytesRoom;
    size_t BytesRoomSize;
    // The token records' first text room (kFirstText each), in the record
    // so that opening a stream allocates none: a text that outgrows it
    // moves to a block of its own (LexReserveText). Push mode exchanges the
    // records' texts, so either record's Text may be either room.
    char TextRoom[2][kFirstText];
};

// Counts the newlines LexScan's shortcut consumed (ScanLines, not 0) into
// the line state, as counting them one token at a time would have.
void LexSettleScanLines(LEXSTREAM* st);

// Ends LexScan's shortcut, if set: the position, the consumption and the
// lines it moved are written back, so the stream is what the general scan
// leaves.
inline void LexDisarmScan(LEXSTREAM* st)
{
    if (st->ScanAt != nullptr) {
        // The position read again: the test above then needs no register,
        // so it costs a call that finds the shortcut clear no more than a
        // flag's test would.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        st->SourceLag += static_cast<size_t>(st->ScanAt - st->ScanFrom);
        st->StartPointer = static_cast<size_t>(st->ScanAt - st->Bytes);
        st->ScanAt = nullptr;
        if (st->ScanLines != 0)
            LexSettleScanLines(st);
    }
}

// One source of a file or string stream: the raw bytes kept from the start
// of the current line on, so the line can be shown.
struct LEXFILE {
    char* Name;             // heap copy of the file name; null for a string
    std::FILE* File;        // null for a string
    size_t Parent;          // record this file is nested into; 0 = none
    unsigned char* Block;   // the allocation that holds the bytes
    unsigned char* Buffer;  // the source's bytes, within Block; positions count from here
    size_t BufferSize;      // capacity from Buffer to the end of Block
    size_t StartPointer;    // first byte no consumed token covers
    size_t EndPointer;      // bytes held
    size_t CurPointer;      // next byte to move into the stream's Chars
    size_t LinePointer;     // first byte of the current line
    long SavedLine;         // the stream's line number when a file was nested into this one
    // A file source drops what it no longer needs from the front of its
    // buffer: Dropped bytes so far. A line longer than it keeps loses its
    // start, which LexLineInfo reads again from the file at offset LineCut
    // (SIZE_MAX while the line start is held).
    size_t Dropped;
    size_t LineCut;
    // The reader of a LexInputReader source and its context; null for others
    // and once LexCloseFile has stopped the reading.
    LEXREADFUNC Reader;
    void* Context;
    unsigned InUse : 1;
    unsigned Borrowed : 1;  // Block is the application's memory (LexInputBuffer): never written or freed
    unsigned Ended : 1;     // nothing more comes from this source
    unsigned IsString : 1;
    // A regular file's block (0 for other sources): the file is read without
    // a stdio buffer, into at least this much room at a time straight into
    // Buffer, and a refill moves up to as much on to the stream. LexLineInfo
    // reads the cut start of a long line again from the file, so what the
    // source holds of a line never shows in a line text.
    size_t BlockSize;
};

// Sets the block of the regular files opened from now on (at least 128
// bytes; 65,536 unless set) and returns the one before: results do not
// depend on it, which tests check with several.
size_t LexSetFileBlock(size_t bytes);

// Brings LinesTo and SourceLag up to date with the tokens AdvanceToken's
// inline step has stepped past (it keeps neither).
inline void LexQuickSettle(LEXSTREAM* st)
{
    if (st->QuickThis) {
        st->SourceLag += st->StartPointer - st->QuickFrom;
        st->QuickFrom = st->StartPointer;
        st->LinesTo = st->StartPointer;
    }
}

// Leaves AdvanceToken's next call to the tests of its common step.
inline void LexQuickOff(LEXSTREAM* st)
{
    LexQuickSettle(st);
    st->QuickThis = false;
}

// Moves the stream's source's consumption point past the bytes the stream
// has consumed since the last time, no further than the bytes the source
// holds (an end marker is no byte of it). Clamping the sum once gives what
// clamping each token's length in turn gives, as long as the source's held
// bytes do not change in between: everything that changes them settles
// first.
inline void LexSyncSource(LEXSTREAM* st)
{
    LexQuickSettle(st);
    if (st->SourceLag != 0) {
        if (LEXFILE* source = st->Source; source != nullptr) {
            size_t room = source->EndPointer - source->StartPointer;
            source->StartPointer += st->SourceLag < room ? st->SourceLag : room;
        }
        st->SourceLag = 0;
    }
}

// Counts the lines the stream owes (LinesFrom .. LinesTo) into its line
// state and that of its source, leaving nothing owed.
void LexSettleLinesOwed(LEXSTREAM* st);

inline void LexSettleLines(LEXSTREAM* st)
{
    LexQuickSettle(st);
    if (st->LinesFrom != st->LinesTo)
        LexSettleLinesOwed(st);
}

// The end markers of a pull stream. There are few of them (one where each
// source ended), so a linear search is the fastest.
inline bool LexIsMark(const LEXSTREAM* st, size_t i)
{
    for (size_t k = st->MarkCount; k-- > 0;) {
        if (st->Marks[k] == i)
            return true;
        if (st->Marks[k] < i)
            return false;
    }
    return false;
}

// The first end marker at or after position p; SIZE_MAX when none.
inline size_t LexNextMark(const LEXSTREAM* st, size_t p)
{
    for (size_t k = 0; k < st->MarkCount; ++k)
        if (st->Marks[k] >= p)
            return st->Marks[k];
    return SIZE_MAX;
}

// The character code at position i of a pull stream: its byte, or -1.
inline short LexCharAt(const LEXSTREAM* st, size_t i)
{
    return LexIsMark(st, i) ? short{-1} : static_cast<short>(st->Bytes[i]);
}

// Forgets the end markers at positions from `from` on (the characters there
// are given back or rescanned).
inline void LexDropMarks(LEXSTREAM* st, size_t from)
{
    while (st->MarkCount > 0 && st->Marks[st->MarkCount - 1] >= from)
        --st->MarkCount;
}

// Slot tables whose index + 1 is a handle hold at most this many slots.
constexpr size_t kMaxHandles = 32767;

// The stream record of every handle, null for a free one (streams.cpp keeps
// them, slot s at entry s + 1). A call on a hot path finds its stream here
// with one index: the table covers every 16-bit value of the handle, so no
// handle needs a range test (entry 0 and those past kMaxHandles stay null).
inline std::atomic<LEXSTREAM*> lexStreams[65536];

// The stream of a handle by that one index; null when the handle is not
// valid. Nothing about the stream changes: for LexScan, and for a call that
// leaves the stream as it is or clears LexScan's shortcut itself.
inline LEXSTREAM* LexStreamPeek(short handle)
{
    return lexStreams[static_cast<unsigned short>(handle)].load(std::memory_order_acquire);
}

// The stream of a handle for a call that may read or change it: LexScan's
// shortcut is settled and cleared, so that the next LexScan takes its
// general way and checks everything again.
inline LEXSTREAM* LexStreamOf(short handle)
{
    LEXSTREAM* st = LexStreamPeek(handle);
    if (st != nullptr)
        LexDisarmScan(st);
    return st;
}

// The free slots of a table of kCapacity slots: a bitmap of the slots in
// use, with a summary bit per full word, finds the lowest free slot in a few
// word scans. Used under tableLock.
class LexFreeSlots {
public:
    static constexpr size_t kCapacity = 32768;

    // `skipFirst`: slot 0 is never handed out (index 0 then means none).
    constexpr explicit LexFreeSlots(bool skipFirst) { used_[0] = skipFirst ? 1 : 0; }

    // Marks the lowest free slot below `limit` in use and returns its index;
    // SIZE_MAX when all of them are in use.
    size_t Take(size_t limit)
    {
        for (size_t s = 0; s < kSummary; ++s) {
            if (full_[s] == ~uint64_t{0})
                continue;
            size_t w = s * 64 + static_cast<size_t>(std::countr_one(full_[s]));
            size_t i = w * 64 + static_cast<size_t>(std::countr_one(used_[w]));
            if (i >= limit)
                return SIZE_MAX;
            used_[w] |= uint64_t{1} << (i % 64);
            if (used_[w] == ~uint64_t{0})
                full_[s] |= uint64_t{1} << (w % 64);
            return i;
        }
        return SIZE_MAX;
    }

    void Give(size_t index)
    {
        size_t w = index / 64;
        used_[w] &= ~(uint64_t{1} << (index % 64));
        full_[w / 64] &= ~(uint64_t{1} << (w % 64));
    }

private:
    static constexpr size_t kWords = kCapacity / 64;
    static constexpr size_t kSummary = kWords / 64;
    uint64_t used_[kWords]{};
    uint64_t full_[kSummary]{};
};

// A slot table whose slots never move: they come in chunks of 16, each
// allocated zero-filled when the table first needs it and kept for the rest
// of the run, so a slot is reached by its index in constant time and
// without a lock while other threads take and give back slots. Take and
// Give run under tableLock.
template <class Slot>
class LexSlotTable {
public:
    static constexpr size_t kChunk = 16;
    static constexpr size_t kCapacity = LexFreeSlots::kCapacity;

    constexpr explicit LexSlotTable(bool skipFirst) : free_(skipFirst) {}

    // The slot at `index` (below kCapacity), or null when the table has not
    // reached it.
    Slot* At(size_t index) const
    {
        Slot* chunk = chunks_[index / kChunk].load(std::memory_order_acquire);
        return chunk == nullptr ? nullptr : chunk + index % kChunk;
    }

    // The slot at an index that Take has handed out.
    Slot* Known(size_t index) const
    {
        return chunks_[index / kChunk].load(std::memory_order_acquire) + index % kChunk;
    }

    // Takes the lowest free slot below `limit` and returns its index;
    // SIZE_MAX when all are in use or a new chunk cannot be allocated. A
    // slot that comes back from Give holds what it was left with.
    size_t Take(size_t limit)
    {
        size_t i = free_.Take(limit);
        if (i == SIZE_MAX || i < created_)
            return i;
        auto* chunk = static_cast<Slot*>(allocate(kChunk * sizeof(Slot)));
        if (chunk == nullptr) {
            free_.Give(i);
            return SIZE_MAX;
        }
        chunks_[i / kChunk].store(chunk, std::memory_order_release);
        created_ += kChunk;
        return i;
    }

    void Give(size_t index) { free_.Give(index); }

private:
    LexFreeSlots free_;
    std::atomic<Slot*> chunks_[kCapacity / kChunk]{};
    size_t created_ = 0;  // slots below this have their chunk
};

// Initialises the engine (LexInit) unless that has happened already; the
// calls that create something use it, and leave lexerror alone afterwards.
void LexInitIfNeeded();
// Stores an error code in lexerror and returns -3, the failure result.
short LexFail(short code);

// The source record with the given index (1 and up).
LEXFILE* LexFileAt(size_t index);
// The compiled table that scans a stream.
const LEXOBJECT* LexStreamObject(const LEXSTREAM* stream);

// Appends characters to a pull stream's Bytes (a block of a file or string
// source, one character of a function stream, or an end marker). False when
// it fails, with lexerror set (1 out of memory, 3 a reader's error, 7 for a
// by-call stream).
bool LexRefill(LEXSTREAM* stream);
// Room in a function stream for one more character and one end marker;
// false with lexerror 1 when memory runs out, the stream as it was.
bool LexRoomForFunction(LEXSTREAM* stream);
// A function stream's function gave -1: an end marker appended, unless one
// is held unread already.
void LexFunctionEnded(LEXSTREAM* stream);
// LexRefill of a function stream, for a scan that has settled the quick
// state and the source (a function stream has none) already: one character
// from its function (1), or an end marker, or nothing where the stream holds
// an end unread (0); -1 with lexerror 1 when there is no room for either,
// the stream as it was. Room is made before the function runs, so that a
// failure changes nothing. The stream has no source, and nothing here moves
// its bytes (growing keeps their positions), so the lines owed stay owed
// until the line state is read or the bytes are compacted, as a string
// stream's do, rather than counted at every character.
inline int LexRefillFunction(LEXSTREAM* st)
{
    if ((st->BytesSize == st->EndPointer || st->MarkCount == st->MarkCap) && !LexRoomForFunction(st))
        return -1;
    // Calls on the stream from within the function are refused. (A function
    // stream never takes AdvanceToken's quick step, nor LexScan's run or
    // shortcut: LookUpTables leaves its QuickAdvance at kQuickNone, and its
    // ScanTokens is never set, so neither needs clearing around the call.)
    st->Kind = kBusyFunctionStream;
    const short ch = st->Callback();
    st->Kind = kFunctionStream;
    if (ch == -1) {
        LexFunctionEnded(st);
        return 0;
    }
    st->Bytes[st->EndPointer++] = static_cast<unsigned char>(ch);
    LexSetAfterHeld(st->Bytes, st->EndPointer);
    return 1;
}

// Closes a source record's file and frees everything it holds.
void LexReleaseFile(size_t index);

// Grows the text buffer of a token record of the stream to hold `size`
// bytes; false (and nothing changed) when the memory is not there.
bool LexReserveText(LEXSTREAM* st, LEXTOKEN* token, size_t size);

// The rows for the object in slot `index`, built at its first use, with
// the pull scan's run and walk unless `pull` is false (view->run then
// holds only the byte classes); false when the memory for them is not
// there. Takes tableLock.
bool LexDenseFor(size_t index, const LEXOBJECT* object, LexDenseView* view, bool pull = true);
// Frees the rows of an object slot that is being freed (tableLock held).
void LexDenseForget(LEXOBJSLOT* slot);
// A list by token number of the tokens of the dense rows' accepting
// states, each token itself but 0 and those `skipping` skips (none when it
// is null): LexScan's run reads its tokens through one. Null when the
// memory for it is not there.
short* LexListTokens(const LexDenseView& dense, const LEXSTREAM* skipping);

// LexScan's token list for a stream on the object in slot `index` that
// skips no tokens, by token number: each token of the dense rows' accepting
// states itself; built once for all such streams. Null when the memory for
// it is not there. Takes tableLock at most once per object.
const short* LexSharedScanTokens(size_t index, const LexDenseView& dense);

// The object's list for the streams that skip the tokens `skipping` skips
// (some), when that set is the one the object keeps a list for (the first
// set asked for on it); null for any other set, or when the memory for the
// object's first list is not there. Takes tableLock at most once per object.
const short* LexSharedSkipTokens(size_t index, const LexDenseView& dense, const LEXSTREAM* skipping);

// The push rows for the object in slot `index`, built at their first use:
// *rows is null for a table too large for them (the push scan then takes
// the general step). False when the memory for them is not there. Takes
// tableLock.
bool LexPushRowsFor(size_t index, const LEXOBJECT* object, const LexPushRows** rows);
// Frees the push rows of an object slot that is being freed (tableLock held).
void LexPushRowsForget(LEXOBJSLOT* slot);
// Brings a by-call stream's Chars and StartPointer up to date with what
// BuildToken's common step has scanned, for a call that reads them.
void LexSyncPush(LEXSTREAM* st);
// Leaves a by-call stream's scan state to the general step (a new stream,
// or one whose table changes); its Chars must be up to date.
void LexPushIdle(LEXSTREAM* st);

// Counts a stream that starts or stops using object slot `index`
// (tableLock held).
void LexUseObject(size_t index);
void LexReleaseObject(size_t index);

// Next state of a compiled table: from the dense rows when they cover the
// state and character, else through the table view, so the results are the
// lookup's own.
inline LexState LexStep(const LEXOBJECT* object, const LexDenseView& dense, LexState state, short ch)
{
    if (static_cast<size_t>(state) <= dense.states && static_cast<unsigned short>(ch) < 256)
        return dense.rows[static_cast<size_t>(state) * 256 + static_cast<size_t>(ch)];
    return LexTargetOf(object, state, ch);
}

// The same for a table whose format the caller knows.
template <bool Wide>
inline LexState LexStepIn(const LEXOBJECT* object, const LexDenseView& dense, LexState state, short ch)
{
    if (static_cast<size_t>(state) <= dense.states && static_cast<unsigned short>(ch) < 256)
        return dense.rows[static_cast<size_t>(state) * 256 + static_cast<size_t>(ch)];
    return LexTargetIn<Wide>(object, state, ch);
}

}  // namespace korvan::engine

#endif
