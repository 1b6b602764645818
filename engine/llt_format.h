// The byte layout of the loadable table file (.LLT), shared by the
// generator's writer and the engine's loader so that both hold one layout and
// one set of limits: the header and object field offsets, the region sizes,
// the limits and the little-endian number encoding. Not installed; C++ only.
#ifndef KORVAN_LLT_FORMAT_H
#define KORVAN_LLT_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace llt {

// The identification words and format number at the start of the header:
// format 2 holds the 16-bit table (object, transition array, node array),
// format 3 a wide table (object, then the wide table's 32-bit words where
// the transition array stands; the node-array offset is 0).
inline constexpr uint16_t kMagic1 = 0x1026;
inline constexpr uint16_t kMagic2 = 0x0095;
inline constexpr uint16_t kFormat = 2;
inline constexpr uint16_t kFormatWide = 3;

// Region sizes: the header, the object image and one node row.
inline constexpr size_t kHeaderSize = 46;
inline constexpr size_t kObjectSize = 14;
inline constexpr size_t kNodeSize = 6;

// Header field offsets.
enum HeaderField : size_t {
    kMagic1At = 0,
    kMagic2At = 2,
    kFormatAt = 4,
    kReservedAt = 6,      // always 0
    kBlockSizeAt = 8,     // 32-bit: object + transition array + node array
    kFirstTokenAt = 12,   // 16-bit signed
    kLastTokenAt = 14,    // 16-bit signed
    kFlagWidthAt = 16,    // 16-bit; 0 without a flag block
    kObjectOffsetAt = 18, // 32-bit file offsets and sizes from here on
    kTransitionOffsetAt = 22,
    kNodeOffsetAt = 26,
    kTextOffsetAt = 30,
    kTextSizeAt = 34,
    kFlagOffsetAt = 38,
    kFlagSizeAt = 42,
};

// Object image field offsets; its two references (bytes 0-7) stay 0 in the file.
enum ObjectField : size_t {
    kFirstLexAt = 8,
    kStartTokenAt = 10,
    kCaseSensitiveAt = 12,  // bit 0
};

// The engine loads the object, the transition array and the node array as
// one block indexed in 16 bits, and the text and flag blocks are 16-bit
// signed sums: a file never holds larger ones.
inline constexpr uint32_t kTableBlockLimit = 65535;
inline constexpr uint32_t kSideBlockLimit = 32767;
// A wide file's blocks are limited only by their 32-bit sizes.

// The checksum trailer after the last region: the tag, then the CRC-32 of
// every byte of the file before the CRC (the tag included), little-endian.
// Format 3 always ends with it; a format 2 file may, and one written before
// the trailer existed ends with its last region.
constexpr uint8_t kTrailerTag[4] = {0x89, 'C', 'R', 'C'};  // internal to each file that uses it
inline constexpr size_t kTrailerSize = 8;

// CRC-32 (the reflected polynomial 0xEDB88320, as zlib and PNG use), which
// catches every change of up to 32 consecutive bits. The table is private
// to each file that uses it, so it names nothing outside it.
namespace {
struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[i] = c;
        }
    }
};
constexpr CrcTable kCrcTable;

inline uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = kCrcTable.entry[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
}  // namespace

// Numbers are stored least significant byte first whatever the host's order.
inline void Put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(uint8_t* at, uint32_t value)
{
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

inline uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

inline uint32_t Get32(const uint8_t* at) { return Get16(at) | static_cast<uint32_t>(Get16(at + 2)) << 16; }

}  // namespace llt

#endif
