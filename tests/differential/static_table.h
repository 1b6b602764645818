// Reads a generated <prefix>tab.h (with the token numbers of <prefix>def.h)
// back into a compiled table in memory, so that the differential test can
// scan with the static form of a table without compiling each one.
#ifndef KORVAN_TESTS_STATIC_TABLE_H
#define KORVAN_TESTS_STATIC_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "KORVAN.H"

struct StaticTable {
    std::vector<uint32_t> wide;  // a wide table's words; empty for a 16-bit table
    std::vector<short> transitions;
    std::vector<LEXNODE> nodes;
    LEXOBJECT object{};
};

// Fills `table` from <dir>/<prefix>def.h and <dir>/<prefix>tab.h; false (with
// the reason in `error`) when the text is not what the writers produce.
bool ReadStaticTable(const std::string& dir, const std::string& prefix, StaticTable* table,
                     std::string* error);

#endif
