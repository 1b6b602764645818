// The loadable table writer: <prefix>.LLT, the compiled table of one section
// (16-bit or wide) with its token texts and flags in the byte layout of
// llt_format.h, which the engine's loader reads, and the checksum trailer.
// The file is built in memory and written at once. Exposes
// WriteLoadableTable (writers.h).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "llt_format.h"
#include "support.h"
#include "workfiles.h"
#include "writers.h"

namespace {

using namespace llt;

using Bytes = std::vector<uint8_t>;

void Write16(Bytes& out, uint32_t value)
{
    uint8_t bytes[2];
    Put16(bytes, value);
    out.insert(out.end(), bytes, bytes + 2);
}

void Write32(Bytes& out, uint32_t value)
{
    uint8_t bytes[4];
    Put32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

uint32_t Position(const Bytes& out) { return static_cast<uint32_t>(out.size()); }

// The text block: one terminated text per token. Returns its size; a block
// the format cannot hold is refused with code 2.
uint32_t WriteTexts(Bytes& out, const SectionOptions& options, uint32_t limit)
{
    const char* textFile = options.workfiles[WF_TEXT].c_str();
    WriterFile texts(std::fopen(textFile, "r"));
    if (!texts)
        Fatal(3, errno, "Can't open infile %s\n", textFile);
    uint32_t size = 0;
    std::string text;
    for (int t = options.tokenBase; t <= options.tokenMax; ++t) {
        if (!ReadWorkLine(texts.get(), text))
            Fatal(3, errno, "Read error on infile(1)\n");
        out.insert(out.end(), text.c_str(), text.c_str() + text.size() + 1);
        size += static_cast<uint32_t>(text.size() + 1);
        if (size > limit)
            Fatal(2, kNoSystemError, "Text table too large for LLT (%ld bytes, at most %ld)\n",
                  static_cast<long>(size), static_cast<long>(limit));
    }
    return size;
}

// One flag record: the comma-separated decimal fields of the flags line, one
// byte each; a field that is not a digit run ends the parse. A value above
// 255 refuses the table with code 2.
void ParseFlags(const std::string& line, std::vector<uint8_t>& record)
{
    std::fill(record.begin(), record.end(), 0);
    const char* p = line.c_str();
    for (size_t j = 0; j < record.size(); ++j) {
        long value = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            value = value * 10 + (*p - '0');
            if (value > 255)
                Fatal(2, kNoSystemError, "Invalid flags entry for LLT (value > %d)\n", 255);
        }
        record[j] = static_cast<uint8_t>(value);
        if (*p != ',')
            break;
        ++p;
    }
}

// The flag block: one record of the flag width per token.
void WriteFlags(Bytes& out, const SectionOptions& options)
{
    std::vector<uint8_t> record(static_cast<size_t>(options.flagWidth));
    const char* flagFile = options.workfiles[WF_FLAG].c_str();
    WriterFile flags(std::fopen(flagFile, "r"));
    if (!flags)
        Fatal(3, errno, "Can't open inputfile %s\n", flagFile);
    std::string line;
    for (int t = options.tokenBase; t <= options.tokenMax; ++t) {
        if (!ReadWorkLine(flags.get(), line))
            Fatal(3, errno, "Read error on infile(2) at %d of %d\n", t, options.tokenMax);
        ParseFlags(line, record);
        out.insert(out.end(), record.begin(), record.end());
    }
}

}  // namespace

void WriteLoadableTable(const SectionOptions& options, const std::string& file, const CompiledTable& table)
{
    OutputFile output;
    output.OpenOrFail(file, "wb");
    Bytes out;
    // The header is completed last, once every offset and size is known.
    std::array<uint8_t, kHeaderSize> header{};
    Put16(&header[kMagic1At], kMagic1);
    Put16(&header[kMagic2At], kMagic2);
    Put16(&header[kFormatAt], table.isWide ? kFormatWide : kFormat);
    Put16(&header[kReservedAt], 0);
    Put16(&header[kFirstTokenAt], static_cast<uint16_t>(options.tokenBase));
    Put16(&header[kLastTokenAt], static_cast<uint16_t>(options.tokenMax));
    out.resize(kHeaderSize);

    // The object: its two references stay 0 for the loader to fill in.
    Put32(&header[kObjectOffsetAt], Position(out));
    std::array<uint8_t, kObjectSize> object{};
    Put16(&object[kFirstLexAt], table.firstLex);
    Put16(&object[kStartTokenAt], static_cast<uint16_t>(options.tokenBase));
    Put16(&object[kCaseSensitiveAt], options.caseSensitive ? 1 : 0);
    out.insert(out.end(), object.begin(), object.end());

    Put32(&header[kTransitionOffsetAt], Position(out));
    uint32_t sideLimit = kSideBlockLimit;
    if (table.isWide) {
        // The wide table's words where the transition array stands; it
        // holds its states itself, so there is no node array.
        for (uint32_t word : table.wide)
            Write32(out, word);
        sideLimit = UINT32_MAX;
    } else {
        // The transition array exactly as compiled (no closing 0), then rows 0 .. n.
        for (short element : table.elements)
            Write16(out, static_cast<uint16_t>(element));
        Put32(&header[kNodeOffsetAt], Position(out));
        out.resize(out.size() + kNodeSize);  // row 0
        for (const TableRow& row : table.rows) {
            Write16(out, row.token);
            Write16(out, (row.left ? 1u : 0u) | (row.right ? 2u : 0u));
            Write16(out, row.start);
        }
    }
    uint64_t blockSize = out.size() - kHeaderSize;
    uint64_t blockLimit = table.isWide ? UINT32_MAX : kTableBlockLimit;
    if (blockSize > blockLimit)
        Fatal(2, kNoSystemError, "Table too large for LLT (%lld bytes, at most %lld)\n",
              static_cast<long long>(blockSize), static_cast<long long>(blockLimit));

    if (options.textTable) {
        Put32(&header[kTextOffsetAt], Position(out));
        Put32(&header[kTextSizeAt], WriteTexts(out, options, sideLimit));
    }
    if (options.flagTable) {
        if (options.flagWidth == 0)
            std::fputs("No flags struct width defined - can't write flags table\n", stderr);
        long long count = static_cast<long long>(options.tokenMax) - options.tokenBase + 1;
        long long size = static_cast<long long>(options.flagWidth) * count;
        if (size > static_cast<long long>(sideLimit))
            Fatal(2, kNoSystemError, "Flags table too large for LLT (%lld bytes, at most %lld)\n", size,
                  static_cast<long long>(sideLimit));
        Put32(&header[kFlagOffsetAt], Position(out));
        Put16(&header[kFlagWidthAt], static_cast<uint16_t>(options.flagWidth));
        Put32(&header[kFlagSizeAt], static_cast<uint32_t>(size));
        WriteFlags(out, options);
    }

    Put32(&header[kBlockSizeAt], static_cast<uint32_t>(blockSize));
    std::copy(header.begin(), header.end(), out.begin());
    out.insert(out.end(), std::begin(kTrailerTag), std::end(kTrailerTag));
    Write32(out, Crc32(out.data(), out.size()));

    std::fwrite(out.data(), 1, out.size(), output.get());
    output.Finish();
}
