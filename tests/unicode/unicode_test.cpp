// The \p{...} sets, simple case closure and ASCII case variants, compared
// for every code point with ICU's per-character functions.
#include <gtest/gtest.h>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <functional>
#include <regex>

#include "unicode.h"

using namespace unicode;
using utf8::CodePointSet;

namespace {

using Predicate = std::function<bool(UChar32)>;

// u_charType gives one category number, which U_MASK turns into a single bit, so a mask may join
// several categories: U_GC_L_MASK accepts Lu, Ll, Lt, Lm and Lo alike.
Predicate Category(uint32_t mask)
{
    return [mask](UChar32 c) { return (U_MASK(u_charType(c)) & mask) != 0; };
}

Predicate InScript(UScriptCode script)
{
    return [script](UChar32 c) {
        // ICU functions return at once when handed a failing code, so it has to start at zero for
        // each call.
        UErrorCode e = U_ZERO_ERROR;
        return uscript_getScript(c, &e) == script;
    };
}

Predicate Has(UProperty p)
{
    return [p](UChar32 c) { return u_hasBinaryProperty(c, p) != 0; };
}

// Adds each member as a range of one code point. The lists in these tests are written in ascending
// order.
CodePointSet Of(std::initializer_list<char32_t> members)
{
    CodePointSet s;
    for (char32_t c : members)
        utf8::AddRange(s, c, c);
    return s;
}

}  // namespace

// Pairs a property name, spelled as PropertySet receives it, with the ICU test that decides which
// code points it should hold.
struct PropertyCase {
    const char* name;
    Predicate holds;
};

TEST(UnicodeProperty, SetsHoldExactlyWhatIcuSaysOfEachCodePoint)
{
    // Besides plain categories, the names cover long forms, a lower-case form with a space, the
    // gc= and sc= prefixes, bare script names and short aliases such as Latn and XIDC.
    const std::vector<PropertyCase> cases = {
        {"L", Category(U_GC_L_MASK)},       {"Lu", Category(U_GC_LU_MASK)},
        {"Ll", Category(U_GC_LL_MASK)},     {"Lt", Category(U_GC_LT_MASK)},
        {"Lm", Category(U_GC_LM_MASK)},     {"Lo", Category(U_GC_LO_MASK)},
        {"M", Category(U_GC_M_MASK)},       {"Mn", Category(U_GC_MN_MASK)},
        {"Mc", Category(U_GC_MC_MASK)},     {"N", Category(U_GC_N_MASK)},
        {"Nd", Category(U_GC_ND_MASK)},     {"Nl", Category(U_GC_NL_MASK)},
        {"P", Category(U_GC_P_MASK)},       {"Pc", Category(U_GC_PC_MASK)},
        {"Z", Category(U_GC_Z_MASK)},       {"Zs", Category(U_GC_ZS_MASK)},
        {"S", Category(U_GC_S_MASK)},       {"Cn", Category(U_GC_CN_MASK)},
        {"Letter", Category(U_GC_L_MASK)},  {"Uppercase_Letter", Category(U_GC_LU_MASK)},
        {"decimal number", Category(U_GC_ND_MASK)},
        {"gc=Nl", Category(U_GC_NL_MASK)},  {"General_Category=Punctuation", Category(U_GC_P_MASK)},
        {"Greek", InScript(USCRIPT_GREEK)}, {"Cyrillic", InScript(USCRIPT_CYRILLIC)},
        {"Han", InScript(USCRIPT_HAN)},     {"Latn", InScript(USCRIPT_LATIN)},
        {"sc=Arabic", InScript(USCRIPT_ARABIC)}, {"Common", InScript(USCRIPT_COMMON)},
        {"Alphabetic", Has(UCHAR_ALPHABETIC)},   {"White_Space", Has(UCHAR_WHITE_SPACE)},
        {"XID_Start", Has(UCHAR_XID_START)},     {"XIDC", Has(UCHAR_XID_CONTINUE)},
    };
    for (const PropertyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<CodePointSet> set = PropertySet(c.name);
        ASSERT_TRUE(set.has_value());
        size_t held = 0;
        for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
            // Surrogates, D800 to DFFF, are not scalar values and are left out of the comparison.
            if (!utf8::IsScalarValue(static_cast<char32_t>(cp)))
                continue;
            bool want = c.holds(cp);
            // An ASSERT ends the test at the first mismatch, which keeps a wrong set from printing
            // up to a million failures. The code point is shown in hex.
            ASSERT_EQ(utf8::Contains(*set, static_cast<char32_t>(cp)), want) << std::hex << cp;
            held += want;
        }
        // Guards against an empty agreement: a predicate that never holds would match an empty set
        // at every code point.
        EXPECT_GT(held, 0u);
    }
}

TEST(UnicodeProperty, UnknownNamesAreRefused)
{
    // Binary properties outside the documented four, and values of other
    // properties, are refused too.
    for (const char* name : {"", "Foo", "Lx", "L=", "=L", "gc=", "gc=Greek", "sc=Lu", "Script=Foo",
                             "Uppercase", "Age=1.1"})
        EXPECT_FALSE(PropertySet(name).has_value()) << name;
    // The explicit length keeps the zero byte in the name. Converted from a plain C string it
    // would end at Lu, which is a known name, so this checks that the whole view is compared.
    EXPECT_FALSE(PropertySet(std::string_view("Lu\0", 3)).has_value());
}

// c belongs to the closure of S when some member of S has its simple folding.
TEST(UnicodeCase, ClosureAddsEveryCodePointWithTheSameSimpleFolding)
{
    CodePointSet upper = *PropertySet("Lu");
    CodePointSet letters;
    utf8::AddRange(letters, 'A', 'Z');
    // The sets range from single letters to all of Lu. The last one is empty, and its closure must
    // be empty too.
    const std::vector<CodePointSet> sets = {Of({'k'}), Of({'s', 0x3C3}), Of({0x1E9E}), letters, upper, {}};
    for (const CodePointSet& s : sets) {
        CodePointSet closed = SimpleCaseClosure(s);
        // One slot per code point, indexed by folding and not by member: for the set holding only
        // k, just the slot of k is marked, and both K and the Kelvin sign 212A lead to it. The
        // default option leaves out the special Turkic mappings of i.
        std::vector<bool> folds(0x110000);
        for (const utf8::CodePointRange& r : s.ranges)
            for (char32_t c = r.first; c <= r.last; ++c)
                folds[u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)] = true;
        for (UChar32 cp = 0; cp <= 0x10FFFF; ++cp) {
            if (utf8::IsScalarValue(static_cast<char32_t>(cp))) {
                // Checks both directions at once, so a missing partner and a code point that does
                // not belong each fail.
                ASSERT_EQ(utf8::Contains(closed, static_cast<char32_t>(cp)),
                          folds[u_foldCase(cp, U_FOLD_CASE_DEFAULT)])
                    << std::hex << cp;
            }
        }
    }
    // The well-known classes: k with the Kelvin sign, s with the long s, the
    // three sigmas, and the capital sharp s with the small one.
    EXPECT_EQ(SimpleCaseClosure(Of({'k'})), Of({'K', 'k', 0x212A}));
    // Starts from a letter that is not its own folding, so the closure has to go through s to
    // reach the long s, 17F.
    EXPECT_EQ(SimpleCaseClosure(Of({'S'})), Of({'S', 's', 0x17F}));
    // The final sigma 3C2 folds to 3C3, as does the capital 3A3, so all three must come back.
    EXPECT_EQ(SimpleCaseClosure(Of({0x3C2})), Of({0x3A3, 0x3C2, 0x3C3}));
    // Simple folding takes 1E9E to the single code point DF; the two-letter ss belongs to full
    // folding and plays no part here.
    EXPECT_EQ(SimpleCaseClosure(Of({0x1E9E})), Of({0xDF, 0x1E9E}));
}

TEST(UnicodeCase, AsciiVariantsTouchOnlyAsciiLetters)
{
    // Tries each byte value alone. The two cases of an ASCII letter lie 32 apart, so 65 gives 65
    // and 97, while digits, punctuation and bytes from 128 up must return only themselves.
    for (unsigned b = 0; b < 256; ++b) {
        std::bitset<256> one;
        one.set(b);
        std::bitset<256> want = one;
        if (b >= 'A' && b <= 'Z')
            want.set(b + 32);
        if (b >= 'a' && b <= 'z')
            want.set(b - 32);
        EXPECT_EQ(AsciiCaseVariants(one), want) << b;
    }
}

TEST(UnicodeVersion, IsMajorDotMinor)
{
    // regex_match must cover the whole string: 15.1 and 15.1.0 pass, but a lone 15, a leading zero
    // or trailing text fails.
    EXPECT_TRUE(std::regex_match(UnicodeVersion(), std::regex("[1-9][0-9]*\\.[0-9]+(\\.[0-9]+)?")))
        << UnicodeVersion();
}
