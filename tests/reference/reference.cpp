// The reference matcher: parses the expression syntax into a tree of its own
// and answers matches by simulating sets of input positions over that tree.
// Written from the syntax and scanning rules alone; it shares no code with
// the generator or the engine, so that the two can be checked against it.
#include "reference.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace reference {
namespace {

constexpr unsigned char kNewline = 10;

CharSet Single(unsigned char c)
{
    CharSet s;
    s.set(c);
    return s;
}

CharSet AllBut(unsigned char c)
{
    CharSet s;
    s.set();
    s.reset(c);
    return s;
}

CharSet WhiteSpaceSet()
{
    CharSet s;
    for (unsigned char c : {' ', '\t', '\f', '\r'})
        s.set(c);
    return s;
}

Node CharsNode(const CharSet& set)
{
    Node n;
    n.kind = Node::Chars;
    n.set = set;
    return n;
}

// Thrown inside the parser; Parse turns it into a refused expression.
struct Refused {
    std::string message;
    size_t at = 0;
};

// Code-point sets of the UTF-8 mode.

constexpr char32_t kLastScalar = 0x10FFFF;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Sorts and merges loose ranges into the canonical form, dropping surrogates.
CodeRanges Canonical(CodeRanges loose)
{
    CodeRanges cut;
    for (auto [a, b] : loose) {
        if (a > b)
            std::swap(a, b);
        if (a < 0xD800)
            cut.push_back({a, std::min<char32_t>(b, 0xD7FF)});
        if (b > 0xDFFF)
            cut.push_back({std::max<char32_t>(a, 0xE000), b});
    }
    std::sort(cut.begin(), cut.end());
    CodeRanges out;
    for (auto r : cut) {
        if (!out.empty() && r.first <= out.back().second + 1)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    return out;
}

CodeRanges Invert(const CodeRanges& set)
{
    CodeRanges out;
    char32_t from = 0;
    for (auto [a, b] : set) {
        if (a > from)
            out.push_back({from, a - 1});
        from = b + 1;
    }
    if (from <= kLastScalar)
        out.push_back({from, kLastScalar});
    return Canonical(out);
}

// Whether some member lies in [lo, hi].
bool Meets(const CodeRanges& set, char32_t lo, char32_t hi)
{
    // The first range that ends at lo or later is the only candidate: the
    // ranges are sorted and disjoint.
    auto r = std::lower_bound(set.begin(), set.end(), lo,
                              [](const std::pair<char32_t, char32_t>& range, char32_t v) { return range.second < v; });
    return r != set.end() && r->first <= hi;
}

bool Holds(const CodeRanges& set, char32_t c) { return Meets(set, c, c); }

// The well-formed UTF-8 sequences by lead byte: their length and the range
// of the second byte (every later byte is 80-BF).
struct LeadRow {
    unsigned char first, last;
    size_t length;
    unsigned char second_min, second_max;
};
constexpr LeadRow kLeads[] = {
    {0x00, 0x7F, 1, 0, 0},          {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
};

const LeadRow* LeadOf(unsigned char b)
{
    for (const LeadRow& r : kLeads)
        if (b >= r.first && b <= r.last)
            return &r;
    return nullptr;
}

// Whether byte k (k >= 1) of a sequence led by `row` may be b.
bool FitsAt(const LeadRow& row, size_t k, unsigned char b)
{
    return k == 1 ? b >= row.second_min && b <= row.second_max : b >= 0x80 && b <= 0xBF;
}

char32_t Payload(const LeadRow& row, unsigned char lead)
{
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    return lead & kLeadBits[row.length];
}

// The value and length of the whole sequence at s[p], or length 0.
size_t SequenceAt(std::string_view s, size_t p, char32_t* value)
{
    const LeadRow* row = LeadOf(static_cast<unsigned char>(s[p]));
    if (!row || s.size() - p < row->length)
        return 0;
    char32_t v = Payload(*row, static_cast<unsigned char>(s[p]));
    for (size_t k = 1; k < row->length; ++k) {
        unsigned char b = static_cast<unsigned char>(s[p + k]);
        if (!FitsAt(*row, k, b))
            return 0;
        v = v << 6 | (b & 0x3F);
    }
    *value = v;
    return row->length;
}

// Whether s[p, p + k) begins a well-formed sequence longer than k bytes
// whose value can still be a member: the values it can become are one span.
bool LivePrefix(const CodeRanges& set, std::string_view s, size_t p, size_t k)
{
    const LeadRow* row = LeadOf(static_cast<unsigned char>(s[p]));
    if (!row || k >= row->length)
        return false;
    char32_t lo = Payload(*row, static_cast<unsigned char>(s[p])), hi = lo;
    for (size_t j = 1; j < row->length; ++j) {
        unsigned char low_byte = j == 1 ? row->second_min : 0x80;
        unsigned char high_byte = j == 1 ? row->second_max : 0xBF;
        if (j < k) {
            unsigned char b = static_cast<unsigned char>(s[p + j]);
            if (!FitsAt(*row, j, b))
                return false;
            low_byte = high_byte = b;
        }
        lo = lo << 6 | (low_byte & 0x3F);
        hi = hi << 6 | (high_byte & 0x3F);
    }
    return Meets(set, lo, hi);
}

std::string EncodeScalar(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The code points of a \p{...} name, asked of ICU one code point at a time:
// a general category, a script, gc=/sc= with one, or one of the binary
// properties Alphabetic, White_Space, XID_Start, XID_Continue.
std::optional<CodeRanges> PropertyRanges(const std::string& name)
{
    static std::map<std::string, std::optional<CodeRanges>> cache;
    auto known = cache.find(name);
    if (known != cache.end())
        return known->second;
    std::function<bool(UChar32)> holds;
    auto category = [&](const std::string& v) {
        int32_t mask = u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, v.c_str());
        if (mask != UCHAR_INVALID_CODE)
            holds = [mask](UChar32 c) { return (U_MASK(u_charType(c)) & static_cast<uint32_t>(mask)) != 0; };
    };
    auto script = [&](const std::string& v) {
        int32_t code = u_getPropertyValueEnum(UCHAR_SCRIPT, v.c_str());
        if (code != UCHAR_INVALID_CODE)
            holds = [code](UChar32 c) {
                UErrorCode e = U_ZERO_ERROR;
                return uscript_getScript(c, &e) == code;
            };
    };
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
        UProperty p = u_getPropertyEnum(name.substr(0, eq).c_str());
        if (p == UCHAR_GENERAL_CATEGORY || p == UCHAR_GENERAL_CATEGORY_MASK)
            category(name.substr(eq + 1));
        else if (p == UCHAR_SCRIPT)
            script(name.substr(eq + 1));
    } else {
        category(name);
        if (!holds)
            script(name);
        if (!holds) {
            UProperty p = u_getPropertyEnum(name.c_str());
            if (p == UCHAR_ALPHABETIC || p == UCHAR_WHITE_SPACE || p == UCHAR_XID_START ||
                p == UCHAR_XID_CONTINUE)
                holds = [p](UChar32 c) { return u_hasBinaryProperty(c, p) != 0; };
        }
    }
    std::optional<CodeRanges> result;
    if (holds) {
        CodeRanges r;
        for (UChar32 c = 0; c <= 0x10FFFF; ++c)
            if (holds(c))
                r.push_back({static_cast<char32_t>(c), static_cast<char32_t>(c)});
        result = Canonical(std::move(r));
    }
    cache[name] = result;
    return result;
}

Node CodePointsNode(CodeRanges set)
{
    Node n;
    n.kind = Node::CodePoints;
    n.code_points = Canonical(std::move(set));
    return n;
}

// The case classes of simple case folding with more than one member: the
// code points that fold to one value, asked of ICU one code point at a time.
const std::vector<std::vector<char32_t>>& FoldClasses()
{
    static const std::vector<std::vector<char32_t>> classes = [] {
        // A class holds its folded value and every code point that folds to it.
        std::map<UChar32, std::vector<char32_t>> by_fold;
        for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
            UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
            if (f != c)
                by_fold[f].push_back(static_cast<char32_t>(c));
        }
        std::vector<std::vector<char32_t>> out;
        for (auto& [fold, members] : by_fold) {
            members.push_back(static_cast<char32_t>(fold));
            out.push_back(members);
        }
        return out;
    }();
    return classes;
}

// The set with every member of a case class that meets it.
CodeRanges CaseClosure(CodeRanges set)
{
    CodeRanges added = set;
    for (const std::vector<char32_t>& members : FoldClasses())
        if (std::any_of(members.begin(), members.end(), [&](char32_t c) { return Holds(set, c); }))
            for (char32_t c : members)
                added.push_back({c, c});
    return Canonical(std::move(added));
}

bool IsHex(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned HexValue(unsigned char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

bool IsNameStart(unsigned char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Recursive-descent reading of one expression, following the compiler's
// reading rules: postfix operators bind to the atom before them (one each),
// concatenation binds tighter than alternation, ")" outside a group ends the
// expression, and operator characters are literal where no atom precedes.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}
    Parser(std::string_view text, const Dialect& dialect, const Names& names, bool definition)
        : s_(text), x_(dialect.extended || dialect.utf8), u_(dialect.utf8), fold_(dialect.fold),
          names_(&names), definition_(definition)
    {
    }

    Expression Top()
    {
        Expression e;
        e.root = Sequence(/*top=*/true, &e);
        return e;
    }

private:
    bool AtEnd() const { return pos_ >= s_.size(); }
    unsigned char Peek() const { return static_cast<unsigned char>(s_[pos_]); }

    // One level: alternatives separated by "|", up to ")" or the end. A
    // leading "|" is skipped, every later alternative kept.
    Node Sequence(bool top, Expression* anchors)
    {
        if (!AtEnd() && Peek() == '|')
            ++pos_;
        std::vector<Node> alternatives;
        std::vector<Node> current;
        for (;;) {
            if (AtEnd() || Peek() == ')')
                break;
            unsigned char c = Peek();
            if (c == '|') {
                ++pos_;
                alternatives.push_back(Concat(std::move(current)));
                current.clear();
                // The anchors belong to the top level only: a "$" that ends an
                // alternative after a top-level "|" is consumed without effect.
                top = false;
                anchors = nullptr;
                continue;
            }
            if (c == '$' && pos_ == 0 && !definition_) {
                if (anchors)
                    anchors->left_anchor = true;
                ++pos_;
                continue;
            }
            if (c == '$' && pos_ + 1 == s_.size() && !definition_) {
                if (anchors)
                    anchors->right_anchor = true;
                ++pos_;
                continue;
            }
            Node atom;
            if (c == '(') {
                size_t open = pos_++;
                atom = Sequence(false, nullptr);
                if (AtEnd() || Peek() != ')')
                    throw Refused{"unmatched '('", open};
                ++pos_;
            } else if (x_) {
                atom = ExtendedAtom();
            } else {
                atom = CharsNode(Atom());
            }
            current.push_back(Postfix(std::move(atom)));
        }
        (void)top;
        if (alternatives.empty())
            return Concat(std::move(current));
        alternatives.push_back(Concat(std::move(current)));
        Node alt;
        alt.kind = Node::Alt;
        alt.kids = std::move(alternatives);
        return alt;
    }

    static Node Concat(std::vector<Node> parts)
    {
        if (parts.empty())
            return Node{};
        if (parts.size() == 1)
            return std::move(parts[0]);
        Node n;
        n.kind = Node::Concat;
        n.kids = std::move(parts);
        return n;
    }

    Node Postfix(Node atom)
    {
        if (AtEnd())
            return atom;
        Node::Kind kind;
        switch (Peek()) {
        case '*': kind = Node::Star; break;
        case '+': kind = Node::Plus; break;
        case '?': kind = Node::Opt; break;
        case '{':
            if (x_ && pos_ + 1 < s_.size() && s_[pos_ + 1] >= '0' && s_[pos_ + 1] <= '9')
                return Counted(std::move(atom));
            return atom;
        default: return atom;
        }
        ++pos_;
        Node n;
        n.kind = kind;
        n.kids.push_back(std::move(atom));
        return n;
    }

    // One character-consuming atom outside a set.
    CharSet Atom()
    {
        unsigned char c = Peek();
        switch (c) {
        case '\\': ++pos_; return ByteFold(Single(Escape()));
        case '^': ++pos_; return ByteFold(Single(Control()));
        case '.': ++pos_; return AllBut(kNewline);
        case '~':
            ++pos_;
            if (AtEnd())
                throw Refused{"unexpected EOL"};
            return ~ByteFold(Single(s_[pos_++]));
        case '[': ++pos_; return Set();
        default: ++pos_; return ByteFold(Single(c));
        }
    }

    // With case-insensitive patterns: the other case of every ASCII letter.
    CharSet ByteFold(CharSet set) const
    {
        if (fold_)
            for (unsigned char c = 'a'; c <= 'z'; ++c)
                if (set.test(c) || set.test(c - 32))
                    set.set(c).set(c - 32);
        return set;
    }

    // The same over code points: ASCII letters in byte mode, simple case
    // folding in UTF-8 mode.
    CodeRanges Folded(CodeRanges set) const
    {
        if (!fold_)
            return set;
        if (u_)
            return CaseClosure(std::move(set));
        for (char32_t c = 'a'; c <= 'z'; ++c)
            if (Holds(set, c) || Holds(set, c - 32)) {
                set.push_back({c, c});
                set.push_back({c - 32, c - 32});
            }
        return Canonical(std::move(set));
    }

    // After a backslash.
    unsigned char Escape()
    {
        if (AtEnd())
            throw Refused{"unexpected EOL"};
        unsigned char c = Peek();
        if (c >= '0' && c <= '9') {
            long value = 0;
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
                value = value * 10 + (Peek() - '0');
                if (value > 255)
                    throw Refused{"escape value above 255"};
                ++pos_;
            }
            return static_cast<unsigned char>(value);
        }
        ++pos_;
        switch (c) {
        case 'b': case 'B': return 8;
        case 'e': case 'E': return 27;
        case 'n': case 'N': return 10;
        case 's': case 'S': return 32;
        case 't': case 'T': return 9;
        default: return c;
        }
    }

    // After a caret.
    unsigned char Control()
    {
        if (AtEnd())
            throw Refused{"Invalid control char value"};
        unsigned char c = Peek();
        ++pos_;
        if (c >= '@' && c <= 'Z')
            return c - 64;
        if (c >= 'a' && c <= 'z')
            return c - 96;
        throw Refused{"Invalid control char value"};
    }

    // One member character of a set: plain, escaped or control.
    unsigned char Member()
    {
        if (AtEnd())
            throw Refused{"unexpected EOL"};
        unsigned char c = Peek();
        if (c == '\\') {
            ++pos_;
            return Escape();
        }
        if (c == '^') {
            ++pos_;
            return Control();
        }
        ++pos_;
        return c;
    }

    // After "[": "]" at once is the white-space class; "~" at once
    // complements; members and ranges until "]".
    CharSet Set()
    {
        if (AtEnd())
            throw Refused{"unexpcted EOL"};
        if (Peek() == ']') {
            ++pos_;
            return WhiteSpaceSet();
        }
        bool complement = false;
        if (Peek() == '~') {
            complement = true;
            ++pos_;
        }
        CharSet set;
        for (;;) {
            if (AtEnd())
                throw Refused{"unexpected EOL"};
            if (Peek() == ']') {
                ++pos_;
                break;
            }
            if (Peek() == '.') {
                ++pos_;
                set |= AllBut(kNewline);
                continue;
            }
            unsigned char low = Member();
            if (AtEnd())
                throw Refused{"unexpected EOL"};
            if (Peek() == '-') {
                ++pos_;
                unsigned char high = Member();
                if (low > high)
                    std::swap(low, high);
                for (unsigned c = low; c <= high; ++c)
                    set.set(c);
            } else {
                set.set(low);
            }
        }
        set = ByteFold(set);  // the case variants join before the complement
        if (complement) {
            set.flip();
            set.reset(kNewline);
        }
        return set;
    }


    // The extended dialect.

    // {n}, {n,} or {n,m} after an atom; the position is at the "{".
    Node Counted(Node atom)
    {
        size_t at = pos_++;
        auto number = [&] {
            long v = 0;
            if (AtEnd() || Peek() < '0' || Peek() > '9')
                throw Refused{"malformed repetition", at};
            while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
                v = std::min<long>(v * 10 + (Peek() - '0'), kMaxRepeat + 1);
                ++pos_;
            }
            return static_cast<int>(v);
        };
        Node n;
        n.kind = Node::Repeat;
        n.min = n.max = number();
        if (!AtEnd() && Peek() == ',') {
            ++pos_;
            n.max = !AtEnd() && Peek() == '}' ? -1 : number();
        }
        if (AtEnd() || Peek() != '}')
            throw Refused{"malformed repetition", at};
        ++pos_;
        if (n.min > kMaxRepeat || n.max > kMaxRepeat)
            throw Refused{"repetition count above " + std::to_string(kMaxRepeat), at};
        if (n.max != -1 && n.max < n.min)
            throw Refused{"repetition range reversed", at};
        n.kids.push_back(std::move(atom));
        return n;
    }

    // One character of the pattern as written: a byte, or in UTF-8 mode one
    // whole code point.
    char32_t Character()
    {
        if (!u_)
            return static_cast<unsigned char>(s_[pos_++]);
        char32_t v;
        size_t n = SequenceAt(s_, pos_, &v);
        if (n == 0)
            throw Refused{"invalid UTF-8", pos_};
        pos_ += n;
        return v;
    }

    // What an escape stands for: one character, or a class (\p, \P).
    struct Escaped {
        bool is_class = false;
        CodeRanges members;    // a class
        char32_t value = 0;    // a character
        bool as_utf8 = false;  // \u{...}: its UTF-8 bytes even in byte mode
    };

    // After a backslash, in the extended dialect.
    Escaped ExtendedEscape()
    {
        size_t at = pos_ - 1;
        if (AtEnd())
            throw Refused{"unexpected EOL", at};
        Escaped e;
        unsigned char c = Peek();
        if (c >= '0' && c <= '9') {
            e.value = Escape();
            return e;
        }
        switch (c) {
        case 'r': ++pos_; e.value = 13; return e;
        case 'f': ++pos_; e.value = 12; return e;
        case 'v': ++pos_; e.value = 11; return e;
        case 'a': ++pos_; e.value = 7; return e;
        case 'c': ++pos_; e.value = Control(); return e;
        case 'x':
            ++pos_;
            if (s_.size() - pos_ < 2 || !IsHex(s_[pos_]) || !IsHex(s_[pos_ + 1]))
                throw Refused{"\\x needs two hex digits", at};
            e.value = HexValue(s_[pos_]) * 16 + HexValue(s_[pos_ + 1]);
            pos_ += 2;
            return e;
        case 'u': {
            ++pos_;
            if (AtEnd() || Peek() != '{')
                throw Refused{"malformed \\u{...}", at};
            ++pos_;
            size_t digits = 0;
            char32_t v = 0;
            while (!AtEnd() && IsHex(Peek()) && digits < 7) {
                v = v * 16 + HexValue(Peek());
                ++pos_;
                ++digits;
            }
            if (digits == 0 || digits > 6 || AtEnd() || Peek() != '}')
                throw Refused{"malformed \\u{...}", at};
            ++pos_;
            if (v > kLastScalar || IsSurrogate(v))
                throw Refused{"no such code point", at};
            e.value = v;
            e.as_utf8 = true;
            return e;
        }
        case 'p':
        case 'P': {
            ++pos_;
            if (!u_)
                throw Refused{"\\p needs UTF-8 mode", at};
            size_t close = s_.find('}', pos_);
            if (AtEnd() || Peek() != '{' || close == std::string_view::npos)
                throw Refused{"malformed \\p{...}", at};
            std::string name(s_.substr(pos_ + 1, close - pos_ - 1));
            std::optional<CodeRanges> members = PropertyRanges(name);
            if (!members || name.find('\0') != std::string::npos)
                throw Refused{"unknown Unicode property", at};
            pos_ = close + 1;
            e.is_class = true;
            e.members = c == 'P' ? Invert(*members) : *members;
            return e;
        }
        default:
            break;
        }
        if (u_ && c >= 0x80) {
            e.value = Character();
            return e;
        }
        e.value = Escape();  // the classic letters, and any other character itself
        return e;
    }

    // A node that matches one character: in UTF-8 mode a code point, in byte
    // mode a byte (or the UTF-8 bytes of a \u{...}).
    Node Literal(const Escaped& e)
    {
        if (u_)
            return CodePointsNode(Folded({{e.value, e.value}}));
        if (!e.as_utf8)
            return CharsNode(ByteFold(Single(static_cast<unsigned char>(e.value))));
        std::vector<Node> bytes;
        for (unsigned char b : EncodeScalar(e.value))
            bytes.push_back(CharsNode(ByteFold(Single(b))));
        return Concat(std::move(bytes));
    }

    Node Literal(char32_t value)
    {
        Escaped e;
        e.value = value;
        return Literal(e);
    }

    Node ExtendedAtom()
    {
        size_t at = pos_;
        unsigned char c = Peek();
        switch (c) {
        case '\\': {
            ++pos_;
            Escaped e = ExtendedEscape();
            return e.is_class ? CodePointsNode(Folded(e.members)) : Literal(e);
        }
        case '^': ++pos_; return Literal(Control());
        case '.':
            ++pos_;
            return u_ ? CodePointsNode(Invert({{kNewline, kNewline}})) : CharsNode(AllBut(kNewline));
        case '~': {
            ++pos_;
            if (AtEnd())
                throw Refused{"unexpected EOL", at};
            char32_t v = Character();
            return u_ ? CodePointsNode(Invert(Folded({{v, v}})))
                      : CharsNode(~ByteFold(Single(static_cast<unsigned char>(v))));
        }
        case '[': ++pos_; return ExtendedSet();
        case '"': return Quoted();
        case '{': return Reference();
        default: return Literal(Character());
        }
    }

    // {NAME} where an atom may stand; the position is at the "{".
    Node Reference()
    {
        size_t at = pos_++;
        size_t end = pos_;
        while (end < s_.size() && IsNameChar(s_[end]))
            ++end;
        if (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9')
            throw Refused{"nothing to repeat", at};
        if (end == pos_ || !IsNameStart(s_[pos_]) || end >= s_.size() || s_[end] != '}')
            throw Refused{"malformed {name}", at};
        std::string name(s_.substr(pos_, end - pos_));
        auto it = names_->find(name);
        if (it == names_->end())
            throw Refused{"undefined name", at};
        pos_ = end + 1;
        return it->second;
    }

    // "..." with escapes inside; the position is at the opening quote.
    Node Quoted()
    {
        size_t at = pos_++;
        std::vector<Node> chars;
        for (;;) {
            if (AtEnd())
                throw Refused{"unterminated string", at};
            if (Peek() == '"') {
                ++pos_;
                break;
            }
            if (Peek() == '\\') {
                size_t esc = pos_++;
                Escaped e = ExtendedEscape();
                if (e.is_class)
                    throw Refused{"class in a string", esc};
                chars.push_back(Literal(e));
            } else {
                chars.push_back(Literal(Character()));
            }
        }
        return Concat(std::move(chars));
    }

    // A member of an extended set or a range end.
    Escaped ExtendedMember(size_t open)
    {
        if (AtEnd())
            throw Refused{"unexpected EOL", open};
        size_t at = pos_;
        Escaped e;
        if (Peek() == '\\') {
            ++pos_;
            e = ExtendedEscape();
        } else {
            e.value = Character();
        }
        if (!u_ && !e.is_class && e.as_utf8 && e.value > 0x7F)
            throw Refused{"code point above 127 in a byte set", at};
        return e;
    }

    // After "[" in the extended dialect: "]" at once is the white-space
    // class, "^" at once the complement, "~" at once the complement without
    // newline; members, ranges and classes until "]". An unfinished set is
    // refused at its "[".
    Node ExtendedSet()
    {
        size_t at = pos_ - 1;
        if (AtEnd())
            throw Refused{"unexpcted EOL", at};
        CodeRanges members;
        if (Peek() == ']') {
            ++pos_;
            for (char32_t c : {U' ', U'\t', U'\f', U'\r'})
                members.push_back({c, c});
            return Members(members);
        }
        bool invert = false, drop_newline = false;
        if (Peek() == '^' || Peek() == '~') {
            invert = true;
            drop_newline = Peek() == '~';
            ++pos_;
        }
        for (;;) {
            if (AtEnd())
                throw Refused{"unexpected EOL", at};
            if (Peek() == ']') {
                ++pos_;
                break;
            }
            if (Peek() == '.') {
                ++pos_;
                members.push_back({0, kNewline - 1});
                members.push_back({kNewline + 1, u_ ? kLastScalar : 255});
                continue;
            }
            size_t member_at = pos_;
            Escaped low = ExtendedMember(at);
            if (AtEnd())
                throw Refused{"unexpected EOL", at};
            if (low.is_class) {
                if (Peek() == '-')
                    throw Refused{"class in a range", member_at};
                members.insert(members.end(), low.members.begin(), low.members.end());
                continue;
            }
            if (Peek() != '-') {
                members.push_back({low.value, low.value});
                continue;
            }
            ++pos_;
            Escaped high = ExtendedMember(at);
            if (high.is_class)
                throw Refused{"class in a range", member_at};
            members.push_back({std::min(low.value, high.value), std::max(low.value, high.value)});
        }
        if (drop_newline)
            members.push_back({kNewline, kNewline});
        members = Folded(Canonical(std::move(members)));
        // Over the code points in UTF-8 mode; Members keeps bytes 0-255 otherwise.
        if (invert)
            members = Invert(members);
        return Members(members);
    }

    // A set of characters as the node of the mode: code points in UTF-8
    // mode, bytes otherwise.
    Node Members(const CodeRanges& members)
    {
        if (u_)
            return CodePointsNode(members);
        CharSet set;
        for (auto [a, b] : members)
            for (char32_t c = a; c <= b && c < 256; ++c)
                set.set(c);
        return CharsNode(set);
    }

    std::string_view s_;
    size_t pos_ = 0;
    bool x_ = false;                 // the extended dialect
    bool u_ = false;                 // UTF-8 mode
    bool fold_ = false;              // letters match their case variants
    const Names* names_ = nullptr;   // the definitions {NAME} may use
    bool definition_ = false;        // a %DEFINE body: "$" is a plain character
};

// Set-of-positions simulation: the positions reachable after matching `n`
// from any position of `from`. Positions run 0..input.size().
using Positions = std::vector<char>;

bool Empty(const Positions& p)
{
    return std::find(p.begin(), p.end(), 1) == p.end();
}

Positions Ends(const Node& n, std::string_view in, const Positions& from)
{
    switch (n.kind) {
    case Node::Empty:
        return from;
    case Node::Chars: {
        Positions out(from.size(), 0);
        for (size_t p = 0; p < in.size(); ++p)
            if (from[p] && n.set.test(static_cast<unsigned char>(in[p])))
                out[p + 1] = 1;
        return out;
    }
    case Node::Concat: {
        Positions cur = from;
        for (const Node& k : n.kids)
            cur = Ends(k, in, cur);
        return cur;
    }
    case Node::Alt: {
        Positions out(from.size(), 0);
        for (const Node& k : n.kids) {
            Positions e = Ends(k, in, from);
            for (size_t p = 0; p < out.size(); ++p)
                out[p] |= e[p];
        }
        return out;
    }
    case Node::Opt: {
        Positions out = Ends(n.kids[0], in, from);
        for (size_t p = 0; p < out.size(); ++p)
            out[p] |= from[p];
        return out;
    }
    case Node::CodePoints: {
        Positions out(from.size(), 0);
        for (size_t p = 0; p < in.size(); ++p) {
            char32_t v;
            size_t k = from[p] ? SequenceAt(in, p, &v) : 0;
            if (k && Holds(n.code_points, v))
                out[p + k] = 1;
        }
        return out;
    }
    case Node::Repeat: {
        Positions cur = from;
        for (int i = 0; i < n.min; ++i)
            cur = Ends(n.kids[0], in, cur);
        if (n.max == -1) {
            Node star;
            star.kind = Node::Star;
            star.kids = n.kids;
            return Ends(star, in, cur);
        }
        Positions reached = cur;
        for (int i = n.min; i < n.max && !Empty(cur); ++i) {
            cur = Ends(n.kids[0], in, cur);
            for (size_t p = 0; p < cur.size(); ++p)
                reached[p] |= cur[p];
        }
        return reached;
    }
    case Node::Star:
    case Node::Plus: {
        Positions reached = n.kind == Node::Star ? from : Ends(n.kids[0], in, from);
        Positions frontier = reached;
        while (!Empty(frontier)) {
            Positions next = Ends(n.kids[0], in, frontier);
            Positions fresh(from.size(), 0);
            for (size_t p = 0; p < next.size(); ++p)
                if (next[p] && !reached[p])
                    reached[p] = fresh[p] = 1;
            frontier = std::move(fresh);
        }
        return reached;
    }
    }
    return Positions(from.size(), 0);
}

std::string Folded(const Definition& def, std::string_view input)
{
    std::string s(input);
    if (!def.case_sensitive)
        for (char& c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// For every token, the end positions of its matches that start at `start`.
Positions Union(Positions a, const Positions& b)
{
    for (size_t p = 0; p < a.size(); ++p)
        a[p] |= b[p];
    return a;
}

// The positions at which a match of `n` begun in `from` can be in progress
// or complete: where the automaton still holds a thread of `n`, whether or
// not that thread can still reach an accepting end.
Positions Live(const Node& n, std::string_view in, const Positions& from)
{
    switch (n.kind) {
    case Node::Empty:
        return from;
    case Node::Chars:
        return Union(from, Ends(n, in, from));
    case Node::Concat: {
        Positions live = from, cur = from;
        for (const Node& k : n.kids) {
            live = Union(live, Live(k, in, cur));
            cur = Ends(k, in, cur);
        }
        return Union(live, cur);
    }
    case Node::Alt: {
        Positions live = from;
        for (const Node& k : n.kids)
            live = Union(live, Live(k, in, from));
        return live;
    }
    case Node::Opt:
        return Union(from, Live(n.kids[0], in, from));
    case Node::CodePoints: {
        // A thread also lives inside a sequence that can still become a member.
        Positions live = Union(from, Ends(n, in, from));
        for (size_t p = 0; p < in.size(); ++p)
            for (size_t k = 1; from[p] && k < 4 && p + k <= in.size(); ++k)
                if (LivePrefix(n.code_points, in, p, k))
                    live[p + k] = 1;
        return live;
    }
    case Node::Repeat: {
        // Threads in every repetition begun, and every count reached.
        if (n.max == -1) {
            Node star;
            star.kind = Node::Star;
            star.kids = n.kids;
            Positions reached = Ends(star, in, from);
            return Union(reached, Live(n.kids[0], in, reached));
        }
        Positions live = from, cur = from;
        for (int i = 0; i < n.max && !Empty(cur); ++i) {
            live = Union(live, Live(n.kids[0], in, cur));
            cur = Ends(n.kids[0], in, cur);
        }
        return Union(live, cur);
    }
    case Node::Star:
    case Node::Plus: {
        Node star = n;
        star.kind = Node::Star;
        Positions repeated = Ends(star, in, from);
        return Union(repeated, Live(n.kids[0], in, repeated));
    }
    }
    return from;
}

std::vector<Positions> EndsFrom(const Definition& def, const std::string& in, size_t start)
{
    Positions from(in.size() + 1, 0);
    from[start] = 1;
    std::vector<Positions> ends;
    for (const Token& t : def.tokens)
        ends.push_back(Ends(t.expr.root, in, from));
    return ends;
}

bool IsWhite(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

Parsed Parse(std::string_view text)
{
    Parsed r;
    try {
        r.expr = Parser(text).Top();
        r.ok = true;
    } catch (const Refused& e) {
        r.error = e.message;
    }
    return r;
}

namespace {

Parsed ParseIn(std::string_view text, const Dialect& dialect, const Names& names, bool definition)
{
    Parsed r;
    try {
        r.expr = Parser(text, dialect, names, definition).Top();
        r.ok = true;
    } catch (const Refused& e) {
        r.error = e.message;
        r.error_at = e.at;
    }
    return r;
}

}  // namespace

Parsed Parse(std::string_view text, const Dialect& dialect, const Names& names)
{
    if (!dialect.extended && !dialect.utf8 && !dialect.fold)
        return Parse(text);
    return ParseIn(text, dialect, names, false);
}

Parsed ParseDefinition(std::string_view text, const Dialect& dialect, const Names& names)
{
    return ParseIn(text, dialect, names, true);
}

std::string ExpressionOfLine(std::string_view rest)
{
    size_t b = 0;
    while (b < rest.size() && IsWhite(rest[b]))
        ++b;
    std::string s(rest.substr(b));
    while (!s.empty() && IsWhite(s.back()) && !(s.size() >= 2 && s[s.size() - 2] == '\\'))
        s.pop_back();
    return s;
}

ReadResult ReadSimpleDefinition(std::string_view text)
{
    ReadResult r;
    int next = 1;
    size_t at = 0;
    int line_number = 0;
    Dialect dialect;
    Names names;
    auto refuse = [&](const std::string& error) {
        if (r.error.empty()) {
            r.error = error;
            r.error_line = line_number;
        }
    };
    while (at < text.size()) {
        ++line_number;
        size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl == std::string_view::npos ? nl : nl - at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        size_t b = 0;
        while (b < line.size() && IsWhite(line[b]))
            ++b;
        line.remove_prefix(b);
        if (line.empty() || line[0] == '#')
            continue;
        size_t e = 0;
        while (e < line.size() && !IsWhite(line[e]))
            ++e;
        std::string word(line.substr(0, e));
        std::string rest = ExpressionOfLine(line.substr(e));
        for (char& c : word)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        if (word[0] == '%') {
            if (word == "%TOKENSTART") {
                next = std::atoi(rest.c_str());
            } else if (word == "%OPTION" && !rest.empty()) {
                // The value is the next word, else the switch word's second letter.
                size_t v = rest.find_first_not_of(" \t", rest.find_first_of(" \t"));
                char value = v != std::string::npos ? rest[v] : rest.size() > 1 ? rest[1] : 'N';
                bool on = value == 'Y' || value == 'y';
                switch (rest[0]) {
                case 'C': case 'c': r.def.case_sensitive = on; break;
                // UTF-8 mode implies the extended dialect; leaving the
                // extended dialect leaves UTF-8 mode too.
                case 'X': case 'x': dialect.extended = on; dialect.utf8 = dialect.utf8 && on; break;
                case 'U': case 'u': dialect.utf8 = on; dialect.extended = dialect.extended || on; break;
                case 'I': case 'i': dialect.fold = on; break;
                default: break;
                }
            } else if (word == "%DEFINE" && dialect.extended) {
                size_t e = 0;
                while (e < rest.size() && !IsWhite(rest[e]))
                    ++e;
                std::string name = rest.substr(0, e);
                bool well_formed = !name.empty() && IsNameStart(name[0]) &&
                                   std::all_of(name.begin(), name.end(), [](char c) { return IsNameChar(c); });
                if (!well_formed) {
                    refuse("malformed definition name");
                } else if (names.count(name)) {
                    refuse("name defined twice");
                } else {
                    Parsed p = ParseDefinition(ExpressionOfLine(std::string_view(rest).substr(e)), dialect, names);
                    if (!p.ok)
                        refuse(p.error);
                    names[name] = p.expr.root;
                }
            }
            continue;
        }
        Parsed p = Parse(rest, dialect, names);
        if (!p.ok)
            refuse(p.error);
        r.def.tokens.push_back({next++, p.expr});
    }
    return r;
}

std::vector<int> MatchingTokens(const Definition& def, std::string_view input, size_t start,
                                size_t length)
{
    std::string in = Folded(def, input);
    std::vector<Positions> ends = EndsFrom(def, in, start);
    std::vector<int> out;
    for (size_t k = 0; k < def.tokens.size(); ++k)
        if (ends[k][start + length])
            out.push_back(def.tokens[k].number);
    std::sort(out.begin(), out.end());
    return out;
}

// The scanner sees one token per prefix, the highest-numbered one whose
// expression matches; when that token's anchors are not satisfied the prefix
// is no match at all, whatever lower-numbered tokens match it too. The empty
// prefix never matches.
Match LongestMatch(const Definition& def, std::string_view input, size_t start, bool starts_line)
{
    std::string in = Folded(def, input);
    std::vector<Positions> ends = EndsFrom(def, in, start);
    bool at_line_start = start == 0 ? starts_line : input[start - 1] == '\n';
    for (size_t end = in.size(); end > start; --end) {
        const Token* winner = nullptr;
        for (size_t k = 0; k < def.tokens.size(); ++k)
            if (ends[k][end] && (!winner || def.tokens[k].number > winner->number))
                winner = &def.tokens[k];
        if (!winner)
            continue;
        if (winner->expr.left_anchor && !at_line_start)
            continue;
        if (winner->expr.right_anchor && end < in.size() && input[end] != '\n')
            continue;
        return {end - start, winner->number};
    }
    return {};
}

bool ScanReadsEnd(const Definition& def, std::string_view input, size_t start, bool starts_line)
{
    std::string in = Folded(def, input);
    Positions from(in.size() + 1, 0);
    from[start] = 1;
    for (const Token& t : def.tokens)
        if (Live(t.expr.root, in, from)[in.size()])
            return true;
    // An accepting state on the last character makes the scan look at the
    // character after it, for the right anchor.
    bool at_line_start = start == 0 ? starts_line : input[start - 1] == '\n';
    const Token* winner = nullptr;
    std::vector<Positions> ends = EndsFrom(def, in, start);
    for (size_t k = 0; k < def.tokens.size(); ++k)
        if (in.size() > start && ends[k][in.size()] &&
            (!winner || def.tokens[k].number > winner->number))
            winner = &def.tokens[k];
    return winner && (!winner->expr.left_anchor || at_line_start);
}

std::vector<Piece> Scan(const Definition& def, std::string_view input, bool starts_line)
{
    std::vector<Piece> out;
    size_t p = 0;
    while (p < input.size()) {
        Match m = LongestMatch(def, input, p, starts_line);
        if (m.length == 0) {
            out.push_back({0, std::string(1, input[p])});
            ++p;
        } else {
            out.push_back({m.token, std::string(input.substr(p, m.length))});
            p += m.length;
        }
    }
    out.push_back({-1, ""});
    return out;
}

std::string Describe(const std::vector<Piece>& pieces)
{
    std::string s;
    for (const Piece& p : pieces) {
        s += std::to_string(p.token) + ":\"";
        for (unsigned char c : p.text) {
            if (c >= 32 && c < 127 && c != '"' && c != '\\') {
                s += static_cast<char>(c);
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                s += buf;
            }
        }
        s += "\" ";
    }
    return s;
}

}  // namespace reference
