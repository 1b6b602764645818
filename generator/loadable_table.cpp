// The loadable table writer: <prefix>.LLT, the compiled table of one section
// with its token texts and flags in the byte layout of llt_format.h, which
// the engine's loader reads. Exposes WriteLoadableTable (writers.h).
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

void Write16(std::FILE* out, uint32_t value)
{
    uint8_t bytes[2];
    Put16(bytes, value);
    std::fwrite(bytes, 1, sizeof bytes, out);
}

uint32_t Position(std::FILE* out) { return static_cast<uint32_t>(std::ftell(out)); }

// The text block: one terminated text per token. Returns its size; a block
// the format cannot hold is refused with code 2.
uint32_t WriteTexts(std::FILE* out, const SectionOptions& options)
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
        std::fwrite(text.c_str(), 1, text.size() + 1, out);
        size += static_cast<uint32_t>(text.size() + 1);
        if (size > kSideBlockLimit)
            Fatal(2, kNoSystemError, "Text table too large for LLT (%ld bytes, at most %ld)\n",
                  static_cast<long>(size), static_cast<long>(kSideBlockLimit));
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
void WriteFlags(std::FILE* out, const SectionOptions& options)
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
        if (!record.empty())
            std::fwrite(record.data(), 1, record.size(), out);
    }
}

}  // namespace

void WriteLoadableTable(const SectionOptions& options, const std::string& file, const CompiledTable& table)
{
    OutputFile output;
    output.OpenOrFail(file, "wb");
    std::FILE* out = output.get();

    // The header goes out as a placeholder first and is completed last,
    // once every offset and size is known.
    std::array<uint8_t, kHeaderSize> header{};
    Put16(&header[kMagic1At], kMagic1);
    Put16(&header[kMagic2At], kMagic2);
    Put16(&header[kFormatAt], kFormat);
    Put16(&header[kReservedAt], 0);
    Put16(&header[kFirstTokenAt], static_cast<uint16_t>(options.tokenBase));
    Put16(&header[kLastTokenAt], static_cast<uint16_t>(options.tokenMax));
    std::fwrite(header.data(), 1, header.size(), out);

    // The object: its two references stay 0 for the loader to fill in.
    Put32(&header[kObjectOffsetAt], Position(out));
    std::array<uint8_t, kObjectSize> object{};
    Put16(&object[kFirstLexAt], table.firstLex);
    Put16(&object[kStartTokenAt], static_cast<uint16_t>(options.tokenBase));
    Put16(&object[kCaseSensitiveAt], options.caseSensitive ? 1 : 0);
    std::fwrite(object.data(), 1, object.size(), out);

    // The transition array exactly as compiled (no closing 0), then rows 0 .. n.
    Put32(&header[kTransitionOffsetAt], Position(out));
    for (short element : table.elements)
        Write16(out, static_cast<uint16_t>(element));
    Put32(&header[kNodeOffsetAt], Position(out));
    const uint8_t zero[kNodeSize] = {};
    std::fwrite(zero, 1, sizeof zero, out);
    for (const TableRow& row : table.rows) {
        Write16(out, row.token);
        Write16(out, (row.left ? 1u : 0u) | (row.right ? 2u : 0u));
        Write16(out, row.start);
    }
    uint32_t blockSize = static_cast<uint32_t>(kObjectSize + 2 * table.elements.size() +
                                               kNodeSize * (table.rows.size() + 1));
    if (blockSize > kTableBlockLimit)
        Fatal(2, kNoSystemError, "Table too large for LLT (%ld bytes, at most %ld)\n", static_cast<long>(blockSize),
              static_cast<long>(kTableBlockLimit));

    if (options.textTable) {
        Put32(&header[kTextOffsetAt], Position(out));
        Put32(&header[kTextSizeAt], WriteTexts(out, options));
    }
    if (options.flagTable) {
        if (options.flagWidth == 0)
            std::fputs("No flags struct width defined - can't write flags table\n", stderr);
        long count = static_cast<long>(options.tokenMax) - options.tokenBase + 1;
        long size = static_cast<long>(options.flagWidth) * count;
        if (size > static_cast<long>(kSideBlockLimit))
            Fatal(2, kNoSystemError, "Flags table too large for LLT (%ld bytes, at most %ld)\n", size,
                  static_cast<long>(kSideBlockLimit));
        Put32(&header[kFlagOffsetAt], Position(out));
        Put16(&header[kFlagWidthAt], static_cast<uint16_t>(options.flagWidth));
        Put32(&header[kFlagSizeAt], static_cast<uint32_t>(size));
        WriteFlags(out, options);
    }

    Put32(&header[kBlockSizeAt], blockSize);
    std::fseek(out, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), out);
    output.Finish();
}
