// The loadable table writer: <prefix>.LLT, the compiled table of one section
// with its token texts and flags in a little-endian byte layout that the
// engine's loader reads. Exposes WriteLoadableTable (writers.h).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dfa.h"
#include "encode.h"
#include "settings.h"
#include "spill.h"
#include "utility.h"
using namespace korvan;
#include "writers.h"

namespace {

constexpr size_t kHeaderSize = 46;
constexpr size_t kObjectSize = 14;
constexpr size_t kNodeSize = 6;
// The engine loads the object, transition and node arrays as one block and
// indexes it in 16 bits; text and flag sizes are 16-bit signed sums.
constexpr uint32_t kTableBlockLimit = 65535;
constexpr long kSideBlockLimit = 32767;

// Header field offsets.
enum : size_t {
    kBlockSize = 8,
    kFirstToken = 12,
    kLastToken = 14,
    kFlagWidth = 16,
    kObjectOffset = 18,
    kTransitionOffset = 22,
    kNodeOffset = 26,
    kTextOffset = 30,
    kTextSize = 34,
    kFlagOffset = 38,
    kFlagSize = 42,
};

// Numbers go into the file byte by byte, least significant first, so the
// layout is the same on every host whatever its own byte order.
void Put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value)
{
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

void Write16(FILE* out, uint32_t value)
{
    uint8_t bytes[2];
    Put16(bytes, value);
    std::fwrite(bytes, 1, sizeof bytes, out);
}

uint32_t Position(FILE* out)
{
    return static_cast<uint32_t>(std::ftell(out));
}

// The output being written, so that a table the format cannot hold takes
// the half-written file away with its diagnostic.
struct Output {
    std::string name;
    WriterFile file;

    template <typename... Args>
    [[noreturn]] void Refuse(const char* message, Args... args)
    {
        std::fprintf(stderr, message, args...);
        file.reset();
        std::remove(name.c_str());
        DoError(2);
    }
};

// The transition array: element 0, then one group per spill record whose
// state has transitions. Each record's running index goes to the pointer
// file. Returns E, the number of elements written.
uint32_t WriteTransitions(FILE* out, FILE* ptrfile)
{
    std::array<short, 256> entries{};
    PutPointerSlot(ptrfile, 1);  // slot 0: a placeholder nobody reads
    Write16(out, 1);      // element 0, so that index 0 never starts a group
    uint32_t running = 1;
    for (long r = 1; r < loopctr; ++r) {
        GetDfaTab(DfaTable, r);
        PutPointerSlot(ptrfile, static_cast<int32_t>(running));
        if (!HasTransitions(DfaTable))
            continue;
        short type, start, end, size;
        DetermineBest(DfaTable, &type, &start, &end, &size, entries.data());
        Write16(out, static_cast<uint16_t>(type));
        Write16(out, static_cast<uint16_t>(start));
        Write16(out, static_cast<uint16_t>(end));
        Write16(out, static_cast<uint16_t>(size));
        for (short i = 0; i < size; ++i)
            Write16(out, static_cast<uint16_t>(entries[i]));
        running += 4 + static_cast<uint32_t>(size);
    }
    return running;
}

// The node array, rows 0 .. n; returns its size in bytes.
uint32_t WriteNodes(FILE* out, FILE* ptrfile)
{
    const uint8_t zero[kNodeSize] = {};
    std::fwrite(zero, 1, sizeof zero, out);
    uint32_t bytes = kNodeSize;
    for (DfaNode* s = DfaList; s; s = s->next) {
        if (s->tab) {
            GetDfaTab(DfaTable, s->tab);
            if (!HasTransitions(DfaTable))
                s->tab = 0;
        }
        uint32_t start = s->tab ? static_cast<uint32_t>(GetPointerSlot(ptrfile, s->tab)) : 0;
        Write16(out, s->token);
        Write16(out, s->left_anchor | s->right_anchor << 1);
        Write16(out, start);
        bytes += kNodeSize;
    }
    return bytes;
}

// Reads the next line of a work file into an 80-byte buffer (at most 79
// characters); false at the end of the file or on a read error.
bool ReadLine(FILE* f, char (&line)[80])
{
    return std::fgets(line, sizeof line, f) != nullptr;
}

// The text block: one terminated text per token. Returns its size.
long WriteTexts(Output& output)
{
    WriterFile texts(std::fopen(workfilename[WF_TEXT], "r"));
    if (!texts)
        OpenFailure("Can't open infile %s\n", workfilename[WF_TEXT]);
    long size = 0;
    char line[80];
    for (int t = TokenBase; t <= TokenMax; ++t) {
        if (!ReadLine(texts.get(), line))
            ReadFailure("Read error on infile(1)\n");
        // The line's last character is its newline; the terminator takes
        // its place. (A line can only come back empty when it starts with
        // a zero byte; it then stands for an empty text.)
        size_t length = std::max<size_t>(std::char_traits<char>::length(line), 1);
        line[length - 1] = '\0';
        std::fwrite(line, 1, length, output.file.get());
        size += static_cast<long>(length);
        if (size > kSideBlockLimit)
            output.Refuse("Text table too large for LLT (%ld bytes, at most %ld)\n", size,
                          kSideBlockLimit);
    }
    return size;
}

// One flag record: the comma-separated decimal fields of the flags line, one
// byte each; a field that is not a digit run ends the parse. A value above
// 255 refuses the table (and takes the half-written file away with it).
void ParseFlags(Output& output, const char* line, std::vector<uint8_t>& record)
{
    std::fill(record.begin(), record.end(), 0);
    const char* p = line;
    for (size_t j = 0; j < record.size(); ++j) {
        long value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            if (value > 255)
                output.Refuse("Invalid flags entry for LLT (value > %d)\n", 255);
        }
        record[j] = static_cast<uint8_t>(value);
        if (*p != ',')
            break;
        ++p;
    }
}

// The flag block: one record of FlagStructWidth bytes per token.
void WriteFlags(Output& output)
{
    std::vector<uint8_t> record(static_cast<size_t>(FlagStructWidth));
    WriterFile flags(std::fopen(workfilename[WF_FLAG], "r"));
    if (!flags)
        OpenFailure("Can't open inputfile %s\n", workfilename[WF_FLAG]);
    char line[80];
    for (int t = TokenBase; t <= TokenMax; ++t) {
        if (!ReadLine(flags.get(), line))
            FlagReadFailure(t);
        size_t length = std::char_traits<char>::length(line);
        if (length && line[length - 1] == '\n')
            line[length - 1] = '\0';
        ParseFlags(output, line, record);
        if (!record.empty())
            std::fwrite(record.data(), 1, record.size(), output.file.get());
    }
}

}  // namespace

void WriteLoadableTable()
{
    Output output;
    output.name = std::string(OutputPrefix) + ".LLT";
    output.file.reset(std::fopen(output.name.c_str(), "wb"));
    if (!output.file)
        OpenFailure("Can't open outfile %s\n", output.name.c_str());
    WriterFile ptrfile(CreatePointerFile(workfilename[WF_PTRFILE]));
    if (!ptrfile)
        OpenFailure("Can't open ptrfile %s\n", workfilename[WF_PTRFILE]);
    FILE* out = output.file.get();

    // The header goes out as a placeholder first and is completed last,
    // once every offset and size is known.
    std::array<uint8_t, kHeaderSize> header{};
    Put16(&header[0], 0x1026);
    Put16(&header[2], 0x0095);
    Put16(&header[4], 2);
    Put16(&header[6], 0);
    Put16(&header[kFirstToken], static_cast<uint16_t>(TokenBase));
    Put16(&header[kLastToken], static_cast<uint16_t>(TokenMax));
    std::fwrite(header.data(), 1, header.size(), out);

    // The object: its two references stay 0 for the loader to fill in.
    Put32(&header[kObjectOffset], Position(out));
    std::array<uint8_t, kObjectSize> object{};
    Put16(&object[8], DfaList ? static_cast<uint32_t>(DfaList->number) : 1);
    Put16(&object[10], static_cast<uint16_t>(TokenBase));
    Put16(&object[12], CaseSensitive ? 1 : 0);
    std::fwrite(object.data(), 1, object.size(), out);
    uint32_t blockSize = kObjectSize;

    Put32(&header[kTransitionOffset], Position(out));
    blockSize += 2 * WriteTransitions(out, ptrfile.get());
    CheckWritten(ptrfile.get(), "Can't write ptrfile %s\n", workfilename[WF_PTRFILE]);
    Put32(&header[kNodeOffset], Position(out));
    blockSize += WriteNodes(out, ptrfile.get());
    if (blockSize > kTableBlockLimit)
        output.Refuse("Table too large for LLT (%ld bytes, at most %ld)\n",
                      static_cast<long>(blockSize), static_cast<long>(kTableBlockLimit));

    if (CreateTextTab) {
        Put32(&header[kTextOffset], Position(out));
        Put32(&header[kTextSize], static_cast<uint32_t>(WriteTexts(output)));
    }
    if (CreateFlagTab) {
        if (FlagStructWidth == 0)
            std::fputs("No flags struct width defined - can't write flags table\n", stderr);
        long count = static_cast<long>(TokenMax) - TokenBase + 1;
        long size = static_cast<long>(FlagStructWidth) * count;
        if (size > kSideBlockLimit)
            output.Refuse("Flags table too large for LLT (%ld bytes, at most %ld)\n", size,
                          kSideBlockLimit);
        Put32(&header[kFlagOffset], Position(out));
        Put16(&header[kFlagWidth], static_cast<uint16_t>(FlagStructWidth));
        Put32(&header[kFlagSize], static_cast<uint32_t>(size));
        WriteFlags(output);
    }

    Put32(&header[kBlockSize], blockSize);
    std::fseek(out, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), out);
    CheckWritten(out, "Can't write outfile %s\n", output.name.c_str());
}
