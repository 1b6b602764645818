// The token scanner: the longest-match scan in pull mode (current and
// look-ahead token, advancing, single characters) and push mode (BuildToken).
#include <cstring>
#include <utility>

#include "internal.h"

namespace {

bool IsLineEnd(short ch)
{
    return ch == '\n' || ch == -1;
}

// The stream named by a handle when it is scanned in pull mode; otherwise
// null with lexerror 7.
LEXSTREAM* PullStream(short handle)
{
    LEXSTREAM* st = LexStreamOf(handle);
    if (st == nullptr || st->Kind == kByCallStream) {
        lexerror = 7;
        return nullptr;
    }
    return st;
}

// Longest-match scan from position p into `rec`. Returns the token number,
// -1 when the character at p is the end of input, 0 when no token matches at
// p, or -3 when a refill or the text buffer fails; on 0 and -3 `rec` is left
// as it was.
short Scan(LEXSTREAM* st, size_t p, LEXTOKEN* rec)
{
    const LEXOBJECT* object = LexStreamObject(st);
    LexDenseView dense;
    if (!LexDenseFor(st->ObjectIndex, object, &dense)) {
        lexerror = 1;
        return -3;
    }
    const LEXNODE* nodes = object->Node;
    const bool lineStart = p == 0 || IsLineEnd(st->Chars[p - 1]);
    short state = static_cast<short>(object->FirstLex);
    short best = 0;
    size_t last = p;
    bool endOfInput = false;
    const short* chars = st->Chars;
    size_t end = st->EndPointer;
    size_t i = p;
    for (;; ++i) {
        if (i == end) {
            if (!LexRefill(st))
                return -3;
            chars = st->Chars;
            end = st->EndPointer;
            if (i == end) {  // the refill added nothing: the input has ended here
                endOfInput = true;
                break;
            }
        }
        short ch = chars[i];
        if (ch == -1) {
            endOfInput = true;
            break;
        }
        state = LexStep(object, dense, state, ch);
        if (state == 0)
            break;
        const LEXNODE& node = nodes[state];
        if (node.token == 0 || (node.left_anchor && !lineStart))
            continue;
        if (node.right_anchor) {
            if (i + 1 == end) {
                if (!LexRefill(st))
                    return -3;
                chars = st->Chars;
                end = st->EndPointer;
            }
            if (!IsLineEnd(i + 1 < end ? chars[i + 1] : -1))
                continue;
        }
        best = static_cast<short>(node.token);
        last = i;
    }
    // An unfinished token that runs into the end of input is a position where
    // no token matches; only the end itself, right at p, is the end of input.
    if (best == 0 && !(endOfInput && i == p))
        return 0;
    size_t length = best == 0 ? 1 : last - p + 1;
    if (!LexReserveText(rec, length + 1)) {
        lexerror = 1;
        return -3;
    }
    if (best == 0) {
        best = -1;
        rec->Text[0] = static_cast<char>(0xFF);  // low byte of the end marker
        // An end that the refill did not store occupies no position, so the
        // scan after it starts at p again rather than past the buffered input.
        if (p == end)
            last = p - 1;
    } else {
        for (size_t k = 0; k < length; ++k)
            rec->Text[k] = static_cast<char>(chars[p + k]);
    }
    rec->Text[length] = '\0';
    rec->Token = best;
    rec->TokenStart = p;
    rec->TokenEnd = last;
    rec->Valid = true;
    return best;
}

short ScanThis(LEXSTREAM* st)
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
    return Scan(st, st->This->TokenEnd + 1, st->Next);
}

// Counts the newlines of the token being left and moves the line starts of
// the stream and of its source past them.
void AccountLines(LEXSTREAM* st, const LEXTOKEN& token)
{
    LEXFILE* source = st->CurrentFile != 0 ? LexFileAt(st->CurrentFile) : nullptr;
    size_t length = token.TokenEnd - token.TokenStart + 1;
    size_t afterLastNewline = 0;
    for (size_t k = 0; k < length; ++k) {
        if (token.Text[k] != '\n')
            continue;
        ++st->LineNumber;
        afterLastNewline = k + 1;
        if (source != nullptr) {
            size_t q = source->LinePointer;
            while (q < source->EndPointer && source->Buffer[q] != '\n')
                ++q;
            source->LinePointer = q < source->EndPointer ? q + 1 : source->EndPointer;
        }
    }
    if (afterLastNewline != 0)
        st->LinePointer = token.TokenStart + afterLastNewline;
    if (source != nullptr) {
        size_t room = source->EndPointer - source->StartPointer;
        source->StartPointer += length < room ? length : room;
    }
}

// Moves the current line to the front of Chars once it starts beyond half
// its capacity, keeping the character before it for the line-start test.
void CompactChars(LEXSTREAM* st)
{
    if (st->CharsSize / 2 >= st->LinePointer)
        return;
    size_t d = st->LinePointer - 1;
    std::memmove(st->Chars, st->Chars + d, (st->EndPointer - d) * sizeof(short));
    st->StartPointer -= d;
    st->EndPointer -= d;
    st->LinePointer -= d;
    st->This->TokenStart -= d;
    st->This->TokenEnd -= d;
}

// What one BuildToken call changes before it knows whether it has a token,
// so that a failed text growth can put the stream back as it was.
struct PushScan {
    size_t start, end, bestEnd;
    short bestToken, buildState;
    bool anchorPending, valid;
};

PushScan SavePushScan(const LEXSTREAM* st)
{
    return {st->StartPointer, st->EndPointer, st->BestEnd, st->BestToken, st->BuildState,
            st->AnchorPending != 0, st->This->Valid};
}

void RestorePushScan(LEXSTREAM* st, const PushScan& saved)
{
    st->StartPointer = saved.start;
    st->EndPointer = saved.end;
    st->BestEnd = saved.bestEnd;
    st->BestToken = saved.bestToken;
    st->BuildState = saved.buildState;
    st->AnchorPending = saved.anchorPending;
    st->This->Valid = saved.valid;
}

}  // namespace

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

extern "C" char* ThisTokenText(short stream)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr) {
        lexerror = 7;
        return nullptr;
    }
    if (st->This->Valid)
        return st->This->Token == 0 ? nullptr : st->This->Text;
    return ThisToken(stream) >= 1 ? st->This->Text : nullptr;
}

extern "C" char* NextTokenText(short stream)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr) {
        lexerror = 7;
        return nullptr;
    }
    if (st->Next->Valid)
        return st->Next->Text;
    return NextToken(stream) >= 1 ? st->Next->Text : nullptr;
}

extern "C" short AdvanceToken(short stream)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr)
        return LexFail(7);
    if (st->Kind == kByCallStream) {
        lexerror = 7;
        return 0;
    }
    if (!st->This->Valid || st->This->Token == 0)
        return ScanThis(st);
    const bool fileEnded = st->This->Token == -1 && st->Kind == kFileStream;
    if (fileEnded) {
        if (st->CurrentFile == 0)
            return -1;
        if (LexFileAt(st->CurrentFile)->Parent == 0) {
            LexReleaseFile(st->CurrentFile);
            st->CurrentFile = 0;
            return -1;
        }
    }
    // The look-ahead is scanned before anything moves, so that a failure
    // leaves the stream as it was.
    if (!st->Next->Valid && Scan(st, st->This->TokenEnd + 1, st->Next) == -3)
        return -3;
    if (fileEnded) {
        size_t parent = LexFileAt(st->CurrentFile)->Parent;
        LexReleaseFile(st->CurrentFile);
        st->CurrentFile = parent;
        st->LineNumber = LexFileAt(parent)->SavedLine;
    }
    AccountLines(st, *st->This);
    std::swap(st->This, st->Next);
    st->Next->Valid = false;
    if (!st->This->Valid) {
        st->This->Valid = true;
        st->This->Token = 0;
        st->This->TokenStart = st->Next->TokenEnd + 1;
        st->This->TokenEnd = st->This->TokenStart;
        st->StartPointer = st->This->TokenStart;
        return 0;
    }
    st->StartPointer = st->This->TokenStart;
    CompactChars(st);
    return st->This->Token;
}

extern "C" short ThisChar(short stream)
{
    LEXSTREAM* st = PullStream(stream);
    if (st == nullptr)
        return -3;
    if (st->StartPointer == st->EndPointer && !LexRefill(st))
        return -3;
    return st->StartPointer < st->EndPointer ? st->Chars[st->StartPointer] : -1;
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
    ++st->StartPointer;
    st->This->Valid = false;
    st->Next->Valid = false;
    return ThisChar(stream);
}

extern "C" short BuildToken(short stream, short ch)
{
    LEXSTREAM* st = LexStreamOf(stream);
    if (st == nullptr || st->Kind != kByCallStream)
        return LexFail(7);
    if (st->EndPointer == 0)
        st->AtLineStart = 1;
    if (st->EndPointer >= st->CharsSize) {
        auto* grown = static_cast<short*>(reallocate(st->Chars, (st->CharsSize + 128) * sizeof(short)));
        if (grown == nullptr)
            return LexFail(1);
        st->Chars = grown;
        st->CharsSize += 128;
    }
    const LEXOBJECT* object = LexStreamObject(st);
    LexDenseView dense;
    if (!LexDenseFor(st->ObjectIndex, object, &dense))
        return LexFail(1);
    const PushScan before = SavePushScan(st);
    st->Chars[st->EndPointer++] = ch;
    short state = st->BuildState != 0 ? st->BuildState : static_cast<short>(object->FirstLex);
    if (st->AnchorPending) {
        if (IsLineEnd(ch)) {
            st->BestToken = static_cast<short>(object->Node[state].token);
            st->BestEnd = st->StartPointer - 1;
        }
        st->AnchorPending = 0;
    }
    short d = 0;
    for (;;) {
        if (st->StartPointer == st->EndPointer) {
            st->This->Valid = false;
            st->BuildState = state;
            return 0;
        }
        d = st->Chars[st->StartPointer];
        short next = LexStep(object, dense, state, d);
        if (next == 0)
            break;
        state = next;
        ++st->StartPointer;
        const LEXNODE& node = object->Node[state];
        if (node.token == 0 || (node.left_anchor && !st->AtLineStart))
            continue;
        if (node.right_anchor) {
            if (st->StartPointer >= st->EndPointer) {
                st->AnchorPending = 1;
                st->BuildState = state;
                st->This->Valid = false;
                return 0;
            }
            if (!IsLineEnd(st->Chars[st->StartPointer]))
                continue;
        }
        st->BestToken = static_cast<short>(node.token);
        st->BestEnd = st->StartPointer - 1;
    }
    if (st->BestToken == 0) {
        if (d == -1 && st->StartPointer == 0)
            return -1;
        // Keep the scan where it stopped, so every further call meets the
        // same characters again.
        st->BuildState = state;
        return LexFail(-2);
    }
    size_t n = st->BestEnd + 1;
    if (!LexReserveText(st->This, n + 1)) {
        RestorePushScan(st, before);
        return LexFail(1);
    }
    for (size_t k = 0; k < n; ++k)
        st->This->Text[k] = static_cast<char>(st->Chars[k]);
    st->This->Text[n] = '\0';
    short result = st->BestToken;
    st->BestToken = 0;
    st->BestEnd = 0;
    st->BuildState = 0;
    st->AtLineStart = st->Chars[n - 1] == '\n';
    std::memmove(st->Chars, st->Chars + n, (st->EndPointer - n) * sizeof(short));
    st->EndPointer -= n;
    st->StartPointer = 0;
    st->This->Token = result;
    st->This->TokenStart = 0;
    st->This->TokenEnd = n - 1;
    st->This->Valid = true;
    return result;
}
