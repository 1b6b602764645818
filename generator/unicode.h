// Unicode data for expressions, taken from ICU: the code points of a \p{...}
// name, simple case folding of a set, ASCII case variants, the Unicode version.
#ifndef SCANFORGE_UNICODE_H
#define SCANFORGE_UNICODE_H

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "utf8.h"

namespace unicode {

// The members of the property a \p{...} names: a general category (Lu,
// Uppercase_Letter, L, Letter, ...), a script (Greek, Grek, Han, ...), one of
// the binary properties Alphabetic, White_Space, XID_Start and XID_Continue,
// or gc=..., sc=... (also spelled General_Category=..., Script=...). Names
// match loosely: case, spaces, hyphens and underscores are ignored. An
// unknown name gives nothing; \P{...} is the complement of the result.
std::optional<utf8::CodePointSet> PropertySet(std::string_view name);

// The set with every code point that has the same simple case folding as a
// member (k gives k, K and the Kelvin sign): case-insensitive matching in UTF-8 mode.
utf8::CodePointSet SimpleCaseClosure(const utf8::CodePointSet& set);

// The byte set with the other case of every ASCII letter it holds; bytes
// 128-255 have no case in byte mode.
std::bitset<256> AsciiCaseVariants(const std::bitset<256>& bytes);

// The version of the Unicode data the generator was built with, as "15.0".
std::string UnicodeVersion();

}  // namespace unicode

#endif
