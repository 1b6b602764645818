// The loadable table loader: turns an .LLT file into an engine object that
// owns its memory. Exposes LexLoadObject (KORVAN.H) and LexReleaseLoaded
// (internal.h), which LexFreeObject calls for an owned object.
//
// A loaded file is outside input. The loader reads it whole, verifies its
// checksum trailer when it has one (a wide file must), decodes it into
// freshly built in-memory structures (the file's 14-byte object and 6-byte
// node images are not the host's structures) and checks every offset, size,
// group and target of either format before the engine sees it, so that no
// file content can make the loader or a later scan read outside what was
// loaded. The regions must end exactly where the trailer (or the file)
// begins. Anything inconsistent is "Bad file format" (lexerror 6).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "KORVAN.H"
#include "internal.h"
#include "llt_format.h"
#include "utility.h"
#include "wide_format.h"

namespace korvan::engine {

namespace {

using namespace llt;

constexpr short kOutOfMemory = 1;
constexpr short kFileNotFound = 5;
constexpr short kBadFormat = 6;
constexpr short kBadParameters = 7;

// The header's fields, decoded.
struct Header {
    bool wide;  // format 3
    uint32_t blockSize;
    short first, last, flagWidth;
    uint32_t objectOffset, transitionOffset, nodeOffset;
    uint32_t textOffset, textSize, flagOffset, flagSize;
};

bool DecodeHeader(const uint8_t* raw, Header& h)
{
    uint16_t format = Get16(raw + kFormatAt);
    if (Get16(raw + kMagic1At) != kMagic1 || Get16(raw + kMagic2At) != kMagic2 ||
        (format != kFormat && format != kFormatWide) || Get16(raw + kReservedAt) != 0)
        return false;
    h.wide = format == kFormatWide;
    h.blockSize = Get32(raw + kBlockSizeAt);
    h.first = static_cast<short>(Get16(raw + kFirstTokenAt));
    h.last = static_cast<short>(Get16(raw + kLastTokenAt));
    h.flagWidth = static_cast<short>(Get16(raw + kFlagWidthAt));
    h.objectOffset = Get32(raw + kObjectOffsetAt);
    h.transitionOffset = Get32(raw + kTransitionOffsetAt);
    h.nodeOffset = Get32(raw + kNodeOffsetAt);
    h.textOffset = Get32(raw + kTextOffsetAt);
    h.textSize = Get32(raw + kTextSizeAt);
    h.flagOffset = Get32(raw + kFlagOffsetAt);
    h.flagSize = Get32(raw + kFlagSizeAt);
    return true;
}

// A region [offset, offset + size) lies after the header and inside a file
// of `length` bytes. Computed in 64 bits, so no 32-bit sum can wrap.
bool InFile(uint32_t offset, uint32_t size, uint64_t length)
{
    return offset >= kHeaderSize && uint64_t{offset} + size <= length;
}

// The shape of the table block that the header describes: the object, then
// the transition array of `elements` elements, then `rows` node rows.
struct Layout {
    uint32_t elements;
    uint32_t rows;
};

bool CheckLayout(const Header& h, uint64_t length, Layout& layout)
{
    if (h.wide) {
        // The object, then the wide table's words; no node array.
        if (!InFile(h.objectOffset, h.blockSize, length) || h.blockSize < kObjectSize ||
            h.transitionOffset != uint64_t{h.objectOffset} + kObjectSize || h.nodeOffset != 0 ||
            (h.blockSize - kObjectSize) % 4 != 0)
            return false;
        layout.elements = (h.blockSize - kObjectSize) / 4;
        layout.rows = 0;
        return true;
    }
    if (h.blockSize > kTableBlockLimit || !InFile(h.objectOffset, h.blockSize, length))
        return false;
    uint64_t blockEnd = uint64_t{h.objectOffset} + h.blockSize;
    if (h.transitionOffset < uint64_t{h.objectOffset} + kObjectSize ||
        h.nodeOffset <= h.transitionOffset || h.nodeOffset > blockEnd)
        return false;
    uint64_t transitionBytes = h.nodeOffset - h.transitionOffset;
    uint64_t nodeBytes = blockEnd - h.nodeOffset;
    if (transitionBytes % 2 != 0 || nodeBytes % kNodeSize != 0)
        return false;
    layout.elements = static_cast<uint32_t>(transitionBytes / 2);
    layout.rows = static_cast<uint32_t>(nodeBytes / kNodeSize);
    // Row 0 never names a state: a table needs at least its start state.
    return layout.rows >= 2;
}

// The number of tokens the header's first and last token numbers span, or
// 0 when they span none.
long TokenCount(const Header& h)
{
    long count = long{h.last} - h.first + 1;
    return count > 0 ? count : 0;
}

bool CheckSideBlocks(const Header& h, uint64_t length)
{
    long count = TokenCount(h);
    uint32_t limit = h.wide ? UINT32_MAX : kSideBlockLimit;
    if (h.textSize != 0 &&
        (count == 0 || h.textSize > limit || !InFile(h.textOffset, h.textSize, length)))
        return false;
    if (h.flagSize != 0 &&
        (count == 0 || h.flagWidth <= 0 || h.flagSize > limit ||
         h.flagSize != static_cast<uint64_t>(h.flagWidth) * static_cast<uint64_t>(count) ||
         !InFile(h.flagOffset, h.flagSize, length)))
        return false;
    return true;
}

// The last region ends exactly at `end`: nothing unaccounted follows it.
bool EndsAt(const Header& h, uint64_t end)
{
    uint64_t last = uint64_t{h.objectOffset} + h.blockSize;
    if (h.textSize != 0)
        last = std::max(last, uint64_t{h.textOffset} + h.textSize);
    if (h.flagSize != 0)
        last = std::max(last, uint64_t{h.flagOffset} + h.flagSize);
    return last == end;
}

// Where the data the header describes must end: before a checksum trailer
// whose CRC matches, or at the end of a file without one (format 2 only).
// False for a trailer that does not match and for a wide file without one.
bool DataEnd(const uint8_t* file, uint64_t length, const Header& h, uint64_t& end)
{
    if (length >= kHeaderSize + kTrailerSize &&
        std::memcmp(file + length - kTrailerSize, kTrailerTag, sizeof kTrailerTag) == 0) {
        end = length - kTrailerSize;
        return Crc32(file, length - 4) == Get32(file + length - 4);
    }
    end = length;
    return !h.wide;
}

// The in-memory table: one allocation holding the object, the node array
// (rows 0 .. n plus a zero terminator row) and the transition array.
struct TableBlock {
    LEXOBJECT* object;
    LEXNODE* nodes;
    short* transitions;
};

constexpr size_t AlignUp(size_t at, size_t alignment)
{
    return (at + alignment - 1) / alignment * alignment;
}

constexpr size_t kNodesAt = AlignUp(sizeof(LEXOBJECT), alignof(LEXNODE));

size_t TransitionsAt(uint32_t rows)
{
    return AlignUp(kNodesAt + sizeof(LEXNODE) * (rows + 1), alignof(short));
}

size_t TableBlockSize(const Layout& layout)
{
    return TransitionsAt(layout.rows) + sizeof(short) * layout.elements;
}

// Builds the in-memory table from the file's block image. The object and
// the node rows (the terminator row and every unused bit included) start
// cleared; the transition array is written whole.
TableBlock DecodeTable(void* memory, const uint8_t* image, const Header& h, const Layout& layout)
{
    auto* base = static_cast<unsigned char*>(memory);
    std::memset(base, 0, TransitionsAt(layout.rows));
    TableBlock t{reinterpret_cast<LEXOBJECT*>(base), reinterpret_cast<LEXNODE*>(base + kNodesAt),
                 reinterpret_cast<short*>(base + TransitionsAt(layout.rows))};
    t.object->Node = t.nodes;
    t.object->TransitionTable = t.transitions;
    t.object->FirstLex = Get16(image + kFirstLexAt);
    t.object->StartToken = static_cast<short>(Get16(image + kStartTokenAt));
    t.object->CaseSensitive = Get16(image + kCaseSensitiveAt) & 1;
    const uint8_t* elements = image + (h.transitionOffset - h.objectOffset);
    for (uint32_t i = 0; i < layout.elements; ++i)
        t.transitions[i] = static_cast<short>(Get16(elements + 2 * i));
    const uint8_t* rows = image + (h.nodeOffset - h.objectOffset);
    for (uint32_t m = 0; m < layout.rows; ++m) {
        const uint8_t* row = rows + kNodeSize * m;
        uint16_t anchors = Get16(row + 2);
        t.nodes[m].token = Get16(row);
        t.nodes[m].left_anchor = anchors & 1;
        t.nodes[m].right_anchor = (anchors >> 1) & 1;
        t.nodes[m].table_item_start = Get16(row + 4);
    }
    return t;
}

// A wide table in memory: the object, then the words, in one allocation.
constexpr size_t kWordsAt = AlignUp(sizeof(LEXOBJECT), alignof(uint32_t));

LEXOBJECT* DecodeWide(void* memory, const uint8_t* image, const Layout& layout)
{
    auto* base = static_cast<unsigned char*>(memory);
    auto* object = reinterpret_cast<LEXOBJECT*>(base);
    auto* words = reinterpret_cast<uint32_t*>(base + kWordsAt);
    // The object starts cleared; the words are written whole.
    std::memset(base, 0, kWordsAt);
    object->Node = nullptr;  // what marks the object wide
    object->TransitionTable = reinterpret_cast<short*>(words);
    object->FirstLex = Get16(image + kFirstLexAt);
    object->StartToken = static_cast<short>(Get16(image + kStartTokenAt));
    object->CaseSensitive = Get16(image + kCaseSensitiveAt) & 1;
    for (uint32_t i = 0; i < layout.elements; ++i)
        words[i] = Get32(image + kObjectSize + 4 * size_t{i});
    return object;
}

// A target names a state 1 .. n, or is 0 for no transition.
bool TargetOk(short target, uint32_t states)
{
    return target >= 0 && static_cast<uint32_t>(target) <= states;
}

// One state's group lies inside the transition array, has a known type and
// names only existing states; a Normal group covers exactly start .. end
// within the character codes, and the pair encodings hold whole pairs.
bool CheckGroup(const short* array, uint32_t elements, uint32_t at, uint32_t states)
{
    if (uint64_t{at} + 4 > elements)
        return false;
    short type = array[at], start = array[at + 1], end = array[at + 2], size = array[at + 3];
    if (size < 0 || uint64_t{at} + 4 + static_cast<uint32_t>(size) > elements)
        return false;
    const short* entries = array + at + 4;
    switch (type) {
    case 1:
        if (start < 0 || end > 255 || start > end || size != end - start + 1)
            return false;
        for (short i = 0; i < size; ++i)
            if (!TargetOk(entries[i], states))
                return false;
        return true;
    case 2:
    case 3:
        if (size % 2 != 0)
            return false;
        for (short i = 1; i < size; i += 2)
            if (!TargetOk(entries[i], states))
                return false;
        return true;
    default:
        return false;
    }
}

bool CheckTable(const TableBlock& t, const Layout& layout, const Header& h)
{
    uint32_t states = layout.rows - 1;
    if (t.object->FirstLex < 1 || t.object->FirstLex > states)
        return false;
    for (uint32_t m = 0; m < layout.rows; ++m) {
        // A state's token is one of the table's own numbers: the scanner
        // hands it out as a 16-bit signed result, where a number above
        // 32767 would read as -1 (the end), -3 (a failure) or no result at
        // all, and applications index the texts and flags by it.
        int token = t.nodes[m].token;
        if (token != 0 && (h.first < 1 || token < h.first || token > h.last))
            return false;
        uint32_t at = t.nodes[m].table_item_start;
        if (at != 0 && !CheckGroup(t.transitions, layout.elements, at, states))
            return false;
    }
    return true;
}


// Everything the loader has allocated so far; released unless handed over.
struct Loading {
    FILE* file = nullptr;
    void* image = nullptr;
    void* table = nullptr;
    char* texts = nullptr;
    char** textTab = nullptr;
    char* flags = nullptr;
    char** flagTab = nullptr;

    ~Loading()
    {
        if (file)
            std::fclose(file);
        FreeMem(image);
        FreeMem(table);
        FreeMem(texts);
        FreeMem(textTab);
        FreeMem(flags);
        FreeMem(flagTab);
    }
};

short Fail(short code)
{
    lexerror = code;
    return -3;
}

// A text block holds exactly one terminated string per token.
bool SplitTexts(char* buffer, uint32_t size, char** tab, long count)
{
    uint32_t at = 0;
    for (long k = 0; k < count; ++k) {
        if (at >= size)
            return false;
        tab[k] = buffer + at;
        const void* end = std::memchr(buffer + at, '\0', size - at);
        if (!end)
            return false;
        at = static_cast<uint32_t>(static_cast<const char*>(end) - buffer) + 1;
    }
    return at == size;
}

// Copies a side block (texts or flags) into a buffer of its own with a
// zero-filled pointer array of `count` entries beside it.
short ReadSideBlock(const uint8_t* file, uint32_t offset, uint32_t size, long count, char*& buffer, char**& tab)
{
    buffer = static_cast<char*>(allocate(size));
    tab = static_cast<char**>(callocate(static_cast<size_t>(count), sizeof(char*)));
    if (!buffer || !tab)
        return kOutOfMemory;
    std::memcpy(buffer, file + offset, size);
    return 0;
}

// The whole load; the caller's Loading releases whatever is left in it.
short Load(const char* filename, Loading& l)
{
    l.file = std::fopen(filename, "rb");
    if (!l.file)
        return Fail(kFileNotFound);
    uint8_t raw[kHeaderSize];
    Header h{};
    if (std::fread(raw, 1, sizeof raw, l.file) != sizeof raw || !DecodeHeader(raw, h))
        return Fail(kBadFormat);
    if (std::fseek(l.file, 0, SEEK_END) != 0)
        return Fail(kBadFormat);
    long length = std::ftell(l.file);
    if (length < 0)
        return Fail(kBadFormat);
    // The whole file, for the checksum and the regions alike (the read
    // fills it or the load fails).
    l.image = allocateUnfilled(static_cast<size_t>(length));
    if (!l.image)
        return Fail(kOutOfMemory);
    auto* file = static_cast<const uint8_t*>(l.image);
    if (std::fseek(l.file, 0, SEEK_SET) != 0 ||
        std::fread(l.image, 1, static_cast<size_t>(length), l.file) != static_cast<size_t>(length))
        return Fail(kBadFormat);
    uint64_t end = 0;
    Layout layout{};
    if (!DataEnd(file, static_cast<uint64_t>(length), h, end) || !CheckLayout(h, end, layout) ||
        !CheckSideBlocks(h, end) || !EndsAt(h, end))
        return Fail(kBadFormat);

    const uint8_t* image = file + h.objectOffset;
    LEXOBJECT* object = nullptr;
    if (h.wide) {
        l.table = allocateUnfilled(kWordsAt + 4 * size_t{layout.elements});
        if (!l.table)
            return Fail(kOutOfMemory);
        object = DecodeWide(l.table, image, layout);
        const uint32_t* words = LexWideWords(object);
        uint32_t first = h.first < 1 ? 1 : static_cast<uint32_t>(h.first);
        uint32_t last = h.first < 1 || h.last < h.first ? 0 : static_cast<uint32_t>(h.last);
        if (!wide::Valid(words, layout.elements, first, last) || object->FirstLex < 1 ||
            object->FirstLex > words[wide::kStatesAt])
            return Fail(kBadFormat);
    } else {
        l.table = allocateUnfilled(TableBlockSize(layout));
        if (!l.table)
            return Fail(kOutOfMemory);
        TableBlock table = DecodeTable(l.table, image, h, layout);
        if (!CheckTable(table, layout, h))
            return Fail(kBadFormat);
        object = table.object;
    }

    long count = TokenCount(h);
    if (h.textSize != 0) {
        if (short code = ReadSideBlock(file, h.textOffset, h.textSize, count, l.texts, l.textTab))
            return Fail(code);
        if (!SplitTexts(l.texts, h.textSize, l.textTab, count))
            return Fail(kBadFormat);
    }
    if (h.flagSize != 0) {
        if (short code = ReadSideBlock(file, h.flagOffset, h.flagSize, count, l.flags, l.flagTab))
            return Fail(code);
        for (long k = 0; k < count; ++k)
            l.flagTab[k] = l.flags + k * h.flagWidth;
    }

    // Only a fully checked table becomes an object.
    short handle = LexEnterObject(object);
    if (handle < 0)
        return handle;
    LEXOBJSLOT* slot = LexObjectSlot(handle);
    slot->TextTab = l.textTab;
    slot->FlagTab = l.flagTab;
    slot->Owned = 1;
    l.table = nullptr;
    l.texts = nullptr;
    l.textTab = nullptr;
    l.flags = nullptr;
    l.flagTab = nullptr;
    return handle;
}

}  // namespace

extern "C" short LexLoadObject(const char* filename)
{
    // Initialise the engine if this is its first call, without clearing an
    // earlier error code the way an explicit LexInit would.
    short previous = lexerror;
    LexInit(0);
    lexerror = previous;
    if (!filename)
        return Fail(kBadParameters);
    Loading loading;
    return Load(filename, loading);
}

void LexReleaseLoaded(LEXOBJSLOT* slot)
{
    if (!slot || !slot->Owned)
        return;
    // The object heads the table allocation; entry 0 of each pointer array
    // heads its buffer.
    FreeMem(slot->Object);
    if (slot->TextTab)
        FreeMem(slot->TextTab[0]);
    FreeMem(slot->TextTab);
    if (slot->FlagTab)
        FreeMem(slot->FlagTab[0]);
    FreeMem(slot->FlagTab);
    slot->Object = nullptr;
    slot->TextTab = nullptr;
    slot->FlagTab = nullptr;
    slot->Owned = 0;
}

}  // namespace korvan::engine
