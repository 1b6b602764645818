// The engine's internal records (object slots, streams, tokens, sources) and
// the calls its modules make to each other; applications see only KORVAN.H.
#ifndef KORVAN_ENGINE_INTERNAL_H
#define KORVAN_ENGINE_INTERNAL_H

#include <cstddef>
#include <cstdio>

#include "KORVAN.H"
#include "table_view.h"
#include "utility.h"

// One slot of the object table.
struct LEXOBJSLOT {
    LEXOBJECT* Object;
    char** TextTab;     // token texts of a loaded object, else null
    char** FlagTab;     // flag records of a loaded object, else null
    unsigned InUse : 1;
    unsigned Owned : 1; // the engine allocated the object's memory
};

// The slot named by an object handle, or null when the handle is not valid.
LEXOBJSLOT* LexObjectSlot(short handle);

// Frees the blocks of an object the loader built (the slot's Owned bit is
// set); the slot itself is cleared by the caller.
void LexReleaseLoaded(LEXOBJSLOT* slot);

// Stream kinds, as LexLineInfo reports them.
enum : unsigned { kStringStream = 0, kFileStream = 1, kFunctionStream = 2, kByCallStream = 3 };

// A scanned token. Positions index the stream's Chars; sizes are as wide as
// the platform's so a line of any length scans.
struct LEXTOKEN {
    short Token;        // token number; 0 no match; -1 end of input
    size_t TokenStart;  // first character
    size_t TokenEnd;    // last character
    char* Text;         // low bytes of the token's characters, terminated
    size_t TextSize;    // capacity of Text
    bool HasNewline;    // Text holds a newline (set by the pull scan, for the line accounting)
    bool Valid;
};

// The dense rows of an object's table: row s, entry c is the next state from
// s on character c, for 1 <= s <= states; states is 0 when the table is read
// through its groups instead. accept[s] is state s's token when it accepts
// whatever comes before and after, 0 when it accepts nothing, and -1 when its
// node must decide (anchors).
struct LexDenseView {
    const short* rows;
    size_t states;
    const short* accept;
};

// One input stream: the 16-bit character array the scanner reads and the
// bookkeeping of both scanning modes.
struct LEXSTREAM {
    size_t CurrentFile;     // innermost source record; 0 = none
    size_t ObjectIndex;     // object slot whose table scans this stream
    LEXTOKEN* This;         // current token, one of Tokens
    LEXTOKEN* Next;         // look-ahead token, the other one
    LEXTOKEN Tokens[2];     // exchanged by exchanging This and Next
    LEXCHARFUNC Callback;   // character function of a function stream
    size_t StartPointer;    // first character not yet consumed
    size_t EndPointer;      // characters held in Chars
    size_t LinePointer;     // first character of the current token's line
    short* Chars;
    size_t CharsSize;
    unsigned Kind : 2;
    unsigned AtLineStart : 1;   // push mode: the next token starts a line
    unsigned AnchorPending : 1; // push mode: a right-anchored state waits for its next character
    short BestToken;            // push mode scan state between calls
    size_t BestEnd;
    LexState BuildState;
    long LineNumber;            // newlines consumed in the current file
    // The object that scans the stream and its dense rows, remembered by the
    // first scan; null once the object slot changes (LexDenseForget,
    // LexChangeTable), so the next scan looks them up again.
    const LEXOBJECT* Table;
    LexDenseView TableRows;
};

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
    unsigned InUse : 1;
    unsigned Ended : 1;     // nothing more comes from this source
    unsigned IsString : 1;
};

// Index of the lowest free slot at or after `first` of a slot table that
// grows by 16 zero-filled slots when every slot is in use, never beyond
// `limit` slots (handles are 16-bit). Returns SIZE_MAX when no slot can be had;
// the table then keeps its size and contents.
template <class Slot, class IsFree>
size_t LexTakeSlot(Slot*& table, size_t& count, size_t first, size_t limit, IsFree isFree)
{
    for (size_t i = first; i < count; ++i)
        if (isFree(table[i]))
            return i;
    size_t grownCount = count + 16 < limit ? count + 16 : limit;
    size_t index = count > first ? count : first;
    if (index >= grownCount)
        return SIZE_MAX;
    auto* grown = static_cast<Slot*>(recallocate(table, grownCount, sizeof(Slot)));
    if (grown == nullptr)
        return SIZE_MAX;
    table = grown;
    count = grownCount;
    return index;
}

// Slot tables whose index + 1 is a handle hold at most this many slots.
constexpr size_t kMaxHandles = 32767;

// Initialises the engine (LexInit) unless that has happened already; the
// calls that create something use it, and leave lexerror alone afterwards.
void LexInitIfNeeded();
// Stores an error code in lexerror and returns -3, the failure result.
short LexFail(short code);

// The stream named by a handle, or null when the handle is not valid.
LEXSTREAM* LexStreamOf(short handle);
// The source record with the given index (1 and up).
LEXFILE* LexFileAt(size_t index);
// The compiled table that scans a stream.
const LEXOBJECT* LexStreamObject(const LEXSTREAM* stream);

// Appends at most 64 characters to the stream's Chars. False when it fails,
// with lexerror set (1 out of memory, 7 for a by-call stream).
bool LexRefill(LEXSTREAM* stream);

// Closes a source record's file and frees everything it holds.
void LexReleaseFile(size_t index);

// Grows a token's text buffer to hold `size` bytes; false (and nothing
// changed) when the memory is not there.
bool LexReserveText(LEXTOKEN* token, size_t size);

// The rows for the object in slot `index`, built at its first use; false
// when the memory for them is not there.
bool LexDenseFor(size_t index, const LEXOBJECT* object, LexDenseView* view);
// Forgets the rows of an object slot that is freed or reused, also in every
// stream that remembers them.
void LexDenseForget(size_t index);
// Makes the streams scanned by object slot `index` look their tables up again.
void LexForgetStreamTables(size_t index);

// Next state of a compiled table: from the dense rows when they cover the
// state and character, else through the table view, so the results are the
// lookup's own.
inline LexState LexStep(const LEXOBJECT* object, const LexDenseView& dense, LexState state, short ch)
{
    if (static_cast<size_t>(state) <= dense.states && static_cast<unsigned short>(ch) < 256)
        return dense.rows[static_cast<size_t>(state) * 256 + static_cast<size_t>(ch)];
    return LexTargetOf(object, state, ch);
}

#endif
