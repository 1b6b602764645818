// Unicode property sets, case closure and version from ICU. Only this file
// of the generator includes ICU; the engine never sees it.
#include "unicode.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/uversion.h>

#include <map>
#include <memory>
#include <vector>

namespace unicode {
namespace {

struct UsetCloser {
    void operator()(USet* s) const { uset_close(s); }
};

// The code points of `property` = `value` as a range set.
std::optional<utf8::CodePointSet> SetOf(UProperty property, int32_t value)
{
    std::unique_ptr<USet, UsetCloser> u(uset_openEmpty());
    UErrorCode error = U_ZERO_ERROR;
    uset_applyIntPropertyValue(u.get(), property, value, &error);
    if (U_FAILURE(error))
        return std::nullopt;
    utf8::CodePointSet set;
    int32_t items = uset_getItemCount(u.get());
    for (int32_t i = 0; i < items; ++i) {
        UChar32 first, last;
        error = U_ZERO_ERROR;
        // Ranges only: a property set holds no strings.
        if (uset_getItem(u.get(), i, &first, &last, nullptr, 0, &error) == 0 && U_SUCCESS(error))
            utf8::AddRange(set, static_cast<char32_t>(first), static_cast<char32_t>(last));
    }
    return set;
}

std::optional<utf8::CodePointSet> GeneralCategory(const std::string& name)
{
    int32_t mask = u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, name.c_str());
    if (mask == UCHAR_INVALID_CODE)
        return std::nullopt;
    return SetOf(UCHAR_GENERAL_CATEGORY_MASK, mask);
}

std::optional<utf8::CodePointSet> Script(const std::string& name)
{
    int32_t script = u_getPropertyValueEnum(UCHAR_SCRIPT, name.c_str());
    if (script == UCHAR_INVALID_CODE)
        return std::nullopt;
    return SetOf(UCHAR_SCRIPT, script);
}

// The binary properties an expression may name; others are refused so that
// the documented list is the whole list.
std::optional<utf8::CodePointSet> Binary(const std::string& name)
{
    UProperty p = u_getPropertyEnum(name.c_str());
    switch (p) {
    case UCHAR_ALPHABETIC:
    case UCHAR_WHITE_SPACE:
    case UCHAR_XID_START:
    case UCHAR_XID_CONTINUE:
        return SetOf(p, 1);
    default:
        return std::nullopt;
    }
}

// Every code point whose simple case folding is not itself, grouped with the
// code point it folds to: the case classes with more than one member.
const std::vector<std::vector<char32_t>>& CaseClasses()
{
    static const std::vector<std::vector<char32_t>> classes = [] {
        std::map<char32_t, std::vector<char32_t>> by_fold;
        for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
            UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
            if (f != c)
                by_fold[static_cast<char32_t>(f)].push_back(static_cast<char32_t>(c));
        }
        std::vector<std::vector<char32_t>> out;
        for (auto& [fold, members] : by_fold) {
            members.push_back(fold);
            out.push_back(std::move(members));
        }
        return out;
    }();
    return classes;
}

}  // namespace

std::optional<utf8::CodePointSet> PropertySet(std::string_view name)
{
    std::string n(name);
    if (n.find('\0') != std::string::npos)
        return std::nullopt;
    size_t eq = n.find('=');
    if (eq != std::string::npos) {
        std::string property = n.substr(0, eq), value = n.substr(eq + 1);
        UProperty p = u_getPropertyEnum(property.c_str());
        if (p == UCHAR_GENERAL_CATEGORY || p == UCHAR_GENERAL_CATEGORY_MASK)
            return GeneralCategory(value);
        if (p == UCHAR_SCRIPT)
            return Script(value);
        return std::nullopt;
    }
    if (auto s = GeneralCategory(n))
        return s;
    if (auto s = Script(n))
        return s;
    return Binary(n);
}

utf8::CodePointSet SimpleCaseClosure(const utf8::CodePointSet& set)
{
    utf8::CodePointSet out = set;
    for (const std::vector<char32_t>& members : CaseClasses()) {
        bool held = false;
        for (char32_t c : members)
            held = held || utf8::Contains(set, c);
        if (held)
            for (char32_t c : members)
                utf8::AddRange(out, c, c);
    }
    return out;
}

std::bitset<256> AsciiCaseVariants(const std::bitset<256>& bytes)
{
    std::bitset<256> out = bytes;
    for (unsigned c = 'A'; c <= 'Z'; ++c) {
        if (bytes.test(c))
            out.set(c + 32);
        if (bytes.test(c + 32))
            out.set(c);
    }
    return out;
}

std::string UnicodeVersion()
{
    UVersionInfo v;
    u_getUnicodeVersion(v);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(v, text);
    return text;
}

}  // namespace unicode
