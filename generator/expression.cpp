// The regular-expression compiler: one recursive-descent pass over a token's
// expression that creates NFA nodes as it meets their constructs, in the
// classic language or the extended dialect (byte or UTF-8 mode). Exposes
// what expression.h lists; the parser, its state and the names are private.
#include "expression.h"

#include <algorithm>
#include <bitset>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "diagnostics.h"
#include "settings.h"
#include "support.h"
#include "unicode.h"
#include "utf8.h"

// note [creation order]
// Nodes are taken from the pool in the order the parser meets their
// constructs, left to right: an atom's CHAR node before the split and join
// nodes of its postfix operator, an alternative's nodes before the split and
// join nodes that unite it with what came before, and the accepting node
// last. NfaNode::id records that order, and the DFA builder's member lists
// (and so every state number it writes) follow it: change the order in which
// this file calls NewNfaNode and every generated table changes.

namespace {

// Who asked for a compile: the token itself, a group after "(", or an
// alternative after "|" (which stops at the next "|" of its level).
enum class Call { Token, Group, Alternative };

const unsigned char* text = nullptr;  // the expression being compiled
size_t length = 0;
size_t pos = 0;                       // next unread character
int groupDepth = 0;                   // groups open around the parse position
int lowerColumn = 0;                  // first lower-case letter named (LowerCaseColumn)

// How the text being compiled is read. A name's body keeps the mode of the
// line that defined it.
struct Mode {
    bool extended = false;  // the extended dialect
    bool utf8 = false;      // characters are UTF-8 code points (implies extended)
    bool fold = false;      // letters match their case variants
    bool body = false;      // a %DEFINE body: "$" is a plain character
};
Mode mode;

struct NamedBody {
    std::string body;
    Mode mode;
};
std::map<std::string, NamedBody> names;

// While a name's body is compiled for a use: the offset of that use in the
// token's expression, where errors found inside the body are shown.
constexpr size_t kNoUse = static_cast<size_t>(-1);
size_t useAt = kNoUse;
uint32_t firstNode = 0;  // the pool's count when the expression began

// The column in the definition line of byte `at` of the text being compiled.
int Column(size_t at) { return ExpressionColumn(at); }

// An expression error at byte `offset` of the text being compiled: the
// message, then its place in the definition file.
[[noreturn]] void Error(size_t offset, const char* message)
{
    FatalAt(Column(useAt != kNoUse ? useAt : offset), 2, "%s\n", message);
}

[[noreturn]] void Refuse(size_t offset, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void Refuse(size_t offset, const char* format, ...)
{
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Error(offset, message);
}

constexpr uint16_t kAnchorLeft = 1;
constexpr uint16_t kAnchorRight = 2;

bool AtEnd() { return pos >= length; }
unsigned Peek() { return text[pos]; }
bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned HexValue(unsigned c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool IsNameStart(unsigned c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(unsigned c) { return IsNameStart(c) || IsDigit(c); }

// Notes a character that the expression names at byte `at`.
void Named(unsigned c, size_t at)
{
    // Case-insensitive patterns name both cases. A name's body is not
    // looked at: the column must show the letter on the token's line.
    if (c >= 'a' && c <= 'z' && lowerColumn == 0 && !mode.fold && !mode.body)
        lowerColumn = Column(at);
}

// A character as a warning shows it: itself when printable, else \<code>.
std::string Shown(unsigned c)
{
    if (c > ' ' && c < 127)
        return std::string(1, static_cast<char>(c));
    return "\\" + std::to_string(c);
}

// True when a "{" at `at` opens what other generators read as a repeat
// count: digits, optionally a comma and more digits, then "}".
bool LooksLikeCount(size_t at)
{
    size_t i = at + 1, digits = 0;
    while (i < length && IsDigit(text[i]))
        ++i, ++digits;
    if (i < length && text[i] == ',')
        for (++i; i < length && IsDigit(text[i]); ++i)
            ++digits;
    return digits > 0 && i < length && text[i] == '}';
}

// True when the whole expression is a text in quotes with no operator in it,
// as other generators write a literal string; here the quotes are part of it.
bool QuotedLiteral()
{
    if (length < 3 || (text[0] != '"' && text[0] != '\'') || text[length - 1] != text[0])
        return false;
    for (size_t i = 1; i + 1 < length; ++i)
        if (text[i] == text[0] || std::strchr("\\()[].*+?|$~^", text[i]) != nullptr)
            return false;
    return true;
}

void AddChar(NfaNode* n, unsigned c) { n->charset[c / 16] |= static_cast<uint16_t>(1u << (c % 16)); }
void RemoveChar(NfaNode* n, unsigned c) { n->charset[c / 16] &= static_cast<uint16_t>(~(1u << (c % 16))); }

void AddRange(NfaNode* n, unsigned a, unsigned b)
{
    unsigned lo = a < b ? a : b, hi = a < b ? b : a;
    for (unsigned c = lo; c <= hi; ++c)
        AddChar(n, c);
}

// "." : adds every character but newline, and leaves a newline that the set
// already holds where it is ([\n.] is every character).
void AddAnyButNewline(NfaNode* n)
{
    AddRange(n, 0, '\n' - 1);
    AddRange(n, '\n' + 1, 255);
}

// With case-insensitive patterns, every ASCII letter of a byte node brings
// its other case.
void FoldBytes(NfaNode* n)
{
    if (!mode.fold)
        return;
    std::bitset<256> bytes;
    for (unsigned c = 0; c < 256; ++c)
        bytes[c] = InCharset(n, c);
    bytes = unicode::AsciiCaseVariants(bytes);
    for (unsigned c = 0; c < 256; ++c)
        if (bytes[c])
            AddChar(n, c);
}

// The character after a backslash; the position is just past the backslash.
unsigned ReadEscape()
{
    const size_t backslash = pos - 1;
    if (AtEnd())
        Error(backslash, "unexpected EOL");
    unsigned c = text[pos++];
    switch (c) {
    case 'b': case 'B': return 8;
    case 'e': case 'E': return 27;
    case 'n': case 'N': return 10;
    case 's': case 'S': return 32;
    case 't': case 'T': return 9;
    default: break;
    }
    if (!IsDigit(c))
        return c;
    // Every following digit belongs to the number. The value is capped while
    // it is read so that a long run of digits cannot overflow it.
    unsigned value = c - '0';
    while (!AtEnd() && IsDigit(Peek())) {
        value = value * 10 + (text[pos++] - '0');
        if (value > 255)
            value = 256;
    }
    if (value > 255)
        Error(backslash, "decimal escape above 255: no such character");
    return value;
}

// The character after a caret (or after \c); the position is just past it.
unsigned ReadControl()
{
    if (!AtEnd()) {
        unsigned c = Peek();
        if (c >= '@' && c <= 'Z') {
            ++pos;
            return c - 64;
        }
        if (c >= 'a' && c <= 'z') {
            ++pos;
            return c - 96;
        }
    }
    Error(pos - 1, "Invalid control char value");
}

// One member of a set or the upper end of a range: a character, an escape
// or a control form. The position is at the member, not at the end.
unsigned ReadMember()
{
    const size_t at = pos;
    unsigned c = text[pos++];
    if (c == '\\')
        c = ReadEscape();
    else if (c == '^')
        c = ReadControl();
    Named(c, at);
    return c;
}

// The members of a set into n; the position is just past the "[".
void ReadSet(NfaNode* n)
{
    // An unfinished set is shown at its "[".
    const int open = Column(pos - 1);
    if (AtEnd())
        FatalAt(open, 2, "unexpcted EOL\n");
    if (Peek() == ']') {
        ++pos;
        for (const char* w = WhiteSpace; *w != '\0'; ++w)
            AddChar(n, static_cast<unsigned char>(*w));
        return;
    }
    bool complement = false;
    if (Peek() == '~') {
        complement = true;
        ++pos;
    }
    // A complemented set leaves out the letters it names.
    const int lowerBefore = lowerColumn;
    for (;;) {
        if (AtEnd())
            FatalAt(open, 2, "unexpected EOL\n");
        if (Peek() == ']') {
            ++pos;
            break;
        }
        if (Peek() == '.') {
            ++pos;
            AddAnyButNewline(n);
            continue;
        }
        const size_t lowAt = pos;
        unsigned low = ReadMember();
        if (AtEnd())
            FatalAt(open, 2, "unexpected EOL\n");
        if (Peek() != '-') {
            AddChar(n, low);
            continue;
        }
        ++pos;
        if (AtEnd())
            FatalAt(open, 2, "unexpected EOL\n");
        // A "-" right before the closing "]" takes that "]" as the range's
        // upper end, so the set needs a further "]".
        if (Peek() == ']')
            WarnAt(Column(pos - 1),
                   "\"-]\" makes \"]\" the end of a range from %s, and the set runs on to the next \"]\" "
                   "(\\- is a \"-\" member)\n",
                   Shown(low).c_str());
        unsigned high = ReadMember();
        if (high < low)
            WarnAt(Column(lowAt), "range %s-%s is written backwards: it is the range %s-%s\n",
                   Shown(low).c_str(), Shown(high).c_str(), Shown(high).c_str(), Shown(low).c_str());
        AddRange(n, low, high);
    }
    // Case variants join before the complement: [~a] with case-insensitive
    // patterns matches neither a nor A.
    FoldBytes(n);
    if (complement) {
        lowerColumn = lowerBefore;
        for (uint16_t& word : n->charset)
            word = static_cast<uint16_t>(~word);
        RemoveChar(n, '\n');
    }
}

// One atom of the classic language as a single CHAR node; the position is
// at its first character.
NfaFragment Atom()
{
    NfaNode* n = NewNfaNode(CHAR);
    unsigned c = text[pos++];
    switch (c) {
    case '\\': {
        unsigned e = ReadEscape();
        Named(e, pos - 1);
        AddChar(n, e);
        break;
    }
    case '^':
        AddChar(n, ReadControl());
        break;
    case '.':
        AddAnyButNewline(n);
        break;
    case '~':
        if (AtEnd())
            Error(pos - 1, "unexpected EOL");
        AddChar(n, text[pos++]);
        FoldBytes(n);
        for (uint16_t& word : n->charset)
            word = static_cast<uint16_t>(~word);
        return {n, n};
    case '[':
        ReadSet(n);
        return {n, n};
    default:
        Named(c, pos - 1);
        AddChar(n, c);
        break;
    }
    FoldBytes(n);
    return {n, n};
}

// Applies the postfix operator op ("*", "+" or "?") to x. The exit node
// keeps next[0] free for the following link.
NfaFragment ApplyPostfix(NfaFragment x, unsigned op)
{
    NfaNode* split = NewNfaNode(CONN);
    NfaNode* join = NewNfaNode(CONN);
    split->next[0] = x.first;
    if (op == '*') {
        split->next[1] = join;
        x.last->next[0] = split;
    } else if (op == '+') {
        x.last->next[0] = join;
        join->next[1] = x.first;
    } else {
        split->next[1] = join;
        x.last->next[0] = join;
    }
    return {split, join};
}

// Applies a "*", "+" or "?" that follows the atom x.
NfaFragment Postfix(NfaFragment x)
{
    if (AtEnd())
        return x;
    unsigned op = Peek();
    if (op != '*' && op != '+' && op != '?')
        return x;
    ++pos;
    return ApplyPostfix(x, op);
}

// Links b behind a: a's exit moves on to b's entry.
void Link(NfaFragment& a, NfaFragment b)
{
    if (DebuggingMode)
        LEX_ASSERT(a.last->next[0] == nullptr, "LEX04", 476);
    a.last->next[0] = b.first;
    a.last = b.last;
}

NfaFragment Compile(Call call, uint16_t token);

// A group after "("; the position is at the "(".
NfaFragment Group()
{
    const size_t open = pos++;
    if (groupDepth >= kMaxGroupNesting)
        Refuse(open, "groups nested deeper than %d levels", kMaxGroupNesting);
    ++groupDepth;
    NfaFragment group = Compile(Call::Group, 0);
    --groupDepth;
    if (AtEnd() || Peek() != ')')
        Refuse(open, "unmatched '('");
    ++pos;
    return group;
}

// ---- the extended dialect ---------------------------------------------------

// A fragment that consumes nothing.
NfaFragment Nothing()
{
    NfaNode* n = NewNfaNode(CONN);
    return {n, n};
}

// One CHAR node holding the bytes of a code-point set below 256.
NfaFragment ByteNode(const utf8::CodePointSet& set)
{
    NfaNode* n = NewNfaNode(CHAR);
    for (utf8::CodePointRange r : set.ranges)
        for (char32_t c = r.first; c <= r.last && c < 256; ++c)
            AddChar(n, c);
    FoldBytes(n);
    return {n, n};
}

// A byte automaton as NFA nodes: a connector per state (in state order),
// then per state one CHAR node for each group of edges with one target, in
// the order of the groups' first edges; a state with several groups chains
// further connectors. The start state's connector enters, the accepting
// state's exits.
NfaFragment AutomatonFragment(const utf8::ByteAutomaton& a)
{
    std::vector<NfaNode*> state(a.states.size());
    for (NfaNode*& n : state)
        n = NewNfaNode(CONN);
    for (size_t s = 0; s < a.states.size(); ++s) {
        std::vector<uint32_t> targets;
        for (const utf8::ByteEdge& e : a.states[s])
            if (std::find(targets.begin(), targets.end(), e.target) == targets.end())
                targets.push_back(e.target);
        NfaNode* tail = state[s];
        for (uint32_t t : targets) {
            NfaNode* ch = NewNfaNode(CHAR);
            for (const utf8::ByteEdge& e : a.states[s])
                if (e.target == t)
                    AddRange(ch, e.first, e.last);
            ch->next[0] = state[t];
            if (tail->next[0] == nullptr) {
                tail->next[0] = ch;
            } else {
                NfaNode* more = NewNfaNode(CONN);
                more->next[0] = ch;
                tail->next[1] = more;
                tail = more;
            }
        }
    }
    return {state[a.start], state[a.accept]};
}

// One character of a code-point set in UTF-8 mode: one whole, valid UTF-8
// sequence of a member. A set of ASCII characters is one byte node.
NfaFragment CodePoints(utf8::CodePointSet set)
{
    if (mode.fold)
        set = unicode::SimpleCaseClosure(set);
    if (!set.ranges.empty() && set.ranges.back().last < 0x80)
        return ByteNode(set);
    return AutomatonFragment(utf8::CompileAutomaton(set));
}

utf8::CodePointSet Only(char32_t c)
{
    utf8::CodePointSet set;
    utf8::AddRange(set, c, c);
    return set;
}

// The bytes of s, one CHAR node each.
NfaFragment Bytes(const std::string& s)
{
    if (s.empty())
        return Nothing();
    NfaFragment f{nullptr, nullptr};
    for (unsigned char b : s) {
        NfaFragment one = ByteNode(Only(b));
        if (f.first == nullptr)
            f = one;
        else
            Link(f, one);
    }
    return f;
}

// One character of the pattern as written: a byte, or in UTF-8 mode one
// whole code point.
char32_t Character()
{
    if (!mode.utf8)
        return text[pos++];
    utf8::Decoded d = utf8::Decode({reinterpret_cast<const char*>(text), length}, pos);
    if (d.length == 0)
        Refuse(pos, "invalid UTF-8");
    pos += d.length;
    return d.value;
}

// What an escape of the extended dialect stands for: one character, or a
// class (\p, \P).
struct Escaped {
    bool isClass = false;
    utf8::CodePointSet members;  // a class
    char32_t value = 0;          // a character
    bool asUtf8 = false;         // \u{...}: its UTF-8 bytes also in byte mode
};

// After a backslash; the position is just past it.
Escaped ExtendedEscape()
{
    size_t at = pos - 1;
    if (AtEnd())
        Refuse(at, "unexpected EOL");
    Escaped e;
    unsigned c = Peek();
    switch (c) {
    case 'r': ++pos; e.value = 13; return e;
    case 'f': ++pos; e.value = 12; return e;
    case 'v': ++pos; e.value = 11; return e;
    case 'a': ++pos; e.value = 7; return e;
    case 'c': ++pos; e.value = ReadControl(); return e;
    case 'x':
        ++pos;
        if (length - pos < 2 || !IsHex(text[pos]) || !IsHex(text[pos + 1]))
            Refuse(at, "\\x needs two hex digits");
        e.value = HexValue(text[pos]) * 16 + HexValue(text[pos + 1]);
        pos += 2;
        return e;
    case 'u': {
        ++pos;
        if (AtEnd() || Peek() != '{')
            Refuse(at, "malformed \\u{...}");
        ++pos;
        size_t digits = 0;
        char32_t v = 0;
        while (!AtEnd() && IsHex(Peek()) && digits < 7) {
            v = v * 16 + HexValue(text[pos++]);
            ++digits;
        }
        if (digits == 0 || digits > 6 || AtEnd() || Peek() != '}')
            Refuse(at, "malformed \\u{...}");
        ++pos;
        if (!utf8::IsScalarValue(v))
            Refuse(at, "no such code point");
        e.value = v;
        e.asUtf8 = true;
        return e;
    }
    case 'p':
    case 'P': {
        ++pos;
        if (!mode.utf8)
            Refuse(at, "\\p needs UTF-8 mode");
        const char* close = static_cast<const char*>(std::memchr(text + pos, '}', length - pos));
        if (AtEnd() || Peek() != '{' || close == nullptr)
            Refuse(at, "malformed \\p{...}");
        size_t end = static_cast<size_t>(reinterpret_cast<const unsigned char*>(close) - text);
        std::string name(reinterpret_cast<const char*>(text) + pos + 1, end - pos - 1);
        std::optional<utf8::CodePointSet> members = unicode::PropertySet(name);
        if (!members)
            Refuse(at, "unknown Unicode property");
        pos = end + 1;
        e.isClass = true;
        e.members = c == 'P' ? utf8::Complement(*members) : *members;
        return e;
    }
    default:
        break;
    }
    // An escaped character beyond ASCII is itself; the classic escapes and
    // any other character keep their meaning.
    e.value = mode.utf8 && c >= 0x80 ? Character() : ReadEscape();
    return e;
}

// One character as a fragment: in UTF-8 mode its UTF-8 bytes (or its case
// variants), in byte mode one byte (a \u{...} its UTF-8 bytes).
NfaFragment Literal(const Escaped& e)
{
    if (mode.utf8)
        return mode.fold ? CodePoints(Only(e.value)) : Bytes(utf8::Encode(e.value));
    if (e.asUtf8)
        return Bytes(utf8::Encode(e.value));
    return ByteNode(Only(e.value));
}

NfaFragment Literal(char32_t value)
{
    Escaped e;
    e.value = value;
    return Literal(e);
}

// A set over the mode's characters: code points in UTF-8 mode, bytes
// otherwise. Case variants join before the complement.
NfaFragment Members(utf8::CodePointSet set, bool invert)
{
    if (mode.fold)
        set = unicode::SimpleCaseClosure(set);
    if (invert)
        set = utf8::Complement(set);
    Mode plain = mode;
    mode.fold = false;  // already folded
    NfaFragment f = mode.utf8 ? CodePoints(set) : ByteNode(set);
    mode = plain;
    return f;
}

// A member of a set or a range end.
// An unfinished set is refused at its "[" (`open`).
Escaped ExtendedMember(size_t open)
{
    if (AtEnd())
        Refuse(open, "unexpected EOL");
    size_t at = pos;
    Escaped e;
    if (Peek() == '\\') {
        ++pos;
        e = ExtendedEscape();
    } else {
        e.value = Character();
    }
    if (!mode.utf8 && !e.isClass && e.asUtf8 && e.value > 0x7F)
        Refuse(at, "code point above 127 in a byte set");
    return e;
}

// After "[": "]" at once is the white-space class, "^" at once the
// complement, "~" at once the complement without newline; members, ranges
// and classes until "]". "^" elsewhere is a member ("\c" is the control form).
NfaFragment ExtendedSet()
{
    size_t at = pos - 1;
    if (AtEnd())
        Refuse(at, "unexpcted EOL");
    utf8::CodePointSet members;
    if (Peek() == ']') {
        ++pos;
        for (const char* w = WhiteSpace; *w != '\0'; ++w)
            utf8::AddRange(members, static_cast<unsigned char>(*w), static_cast<unsigned char>(*w));
        return Members(members, false);
    }
    bool invert = false, dropNewline = false;
    if (Peek() == '^' || Peek() == '~') {
        invert = true;
        dropNewline = Peek() == '~';
        ++pos;
    }
    // A complemented set leaves out the letters it names.
    const int lowerBefore = lowerColumn;
    for (;;) {
        if (AtEnd())
            Refuse(at, "unexpected EOL");
        if (Peek() == ']') {
            ++pos;
            break;
        }
        if (Peek() == '.') {
            ++pos;
            utf8::AddRange(members, 0, '\n' - 1);
            utf8::AddRange(members, '\n' + 1, mode.utf8 ? utf8::kMaxCodePoint : 255);
            continue;
        }
        size_t memberAt = pos;
        Escaped low = ExtendedMember(at);
        if (AtEnd())
            Refuse(at, "unexpected EOL");
        if (low.isClass) {
            if (Peek() == '-')
                Refuse(memberAt, "class in a range");
            utf8::AddSet(members, low.members);
            continue;
        }
        Named(low.value, memberAt);
        if (Peek() != '-') {
            utf8::AddRange(members, low.value, low.value);
            continue;
        }
        ++pos;
        size_t highAt = pos;
        Escaped high = ExtendedMember(at);
        if (high.isClass)
            Refuse(memberAt, "class in a range");
        Named(high.value, highAt);
        utf8::AddRange(members, low.value, high.value);
    }
    if (invert)
        lowerColumn = lowerBefore;
    // Folding cannot bring the newline back: it has no case variants.
    if (dropNewline)
        utf8::AddRange(members, '\n', '\n');
    return Members(members, invert);
}

// "..." with escapes inside; the position is at the opening quote.
NfaFragment Quoted()
{
    size_t at = pos++;
    NfaFragment f = Nothing();
    for (;;) {
        if (AtEnd())
            Refuse(at, "unterminated string");
        if (Peek() == '"') {
            ++pos;
            return f;
        }
        if (Peek() == '\\') {
            size_t escape = pos++;
            Escaped e = ExtendedEscape();
            if (e.isClass)
                Refuse(escape, "class in a string");
            Named(e.value, escape);
            Link(f, Literal(e));
        } else {
            size_t here = pos;
            char32_t c = Character();
            Named(c, here);
            Link(f, Literal(c));
        }
    }
}

// Refuses an expression that has built more nodes than one may.
void CheckSize(size_t at)
{
    if (NfaNodesCreated() - firstNode > kMaxExpressionNodes)
        Refuse(at, "expression too large: more than %u NFA nodes", kMaxExpressionNodes);
}

// {NAME} where an atom may stand; the position is at the "{". The body is
// compiled here as a group, in the mode of its %DEFINE line.
NfaFragment Reference()
{
    size_t at = pos++;
    size_t end = pos;
    while (end < length && IsNameChar(text[end]))
        ++end;
    if (pos < length && IsDigit(text[pos]))
        Refuse(at, "nothing to repeat");
    if (end == pos || !IsNameStart(text[pos]) || end >= length || text[end] != '}')
        Refuse(at, "malformed {name}");
    auto found = names.find(std::string(reinterpret_cast<const char*>(text) + pos, end - pos));
    if (found == names.end())
        Refuse(at, "undefined name");
    if (groupDepth >= kMaxGroupNesting)
        Refuse(at, "groups nested deeper than %d levels", kMaxGroupNesting);
    pos = end + 1;

    const unsigned char* outerText = text;
    size_t outerLength = length, outerPos = pos, outerUse = useAt;
    Mode outerMode = mode;
    if (useAt == kNoUse)
        useAt = at;
    text = reinterpret_cast<const unsigned char*>(found->second.body.c_str());
    length = found->second.body.size();
    pos = 0;
    mode = found->second.mode;
    ++groupDepth;
    NfaFragment f = Compile(Call::Group, 0);
    --groupDepth;
    text = outerText;
    length = outerLength;
    pos = outerPos;
    mode = outerMode;
    useAt = outerUse;
    CheckSize(at);
    return f;
}

// One atom or group of the extended dialect, without its postfix.
NfaFragment ExtendedPrimary()
{
    size_t at = pos;
    switch (Peek()) {
    case '(':
        return Group();
    case '\\': {
        ++pos;
        Escaped e = ExtendedEscape();
        if (e.isClass)
            return Members(e.members, false);
        Named(e.value, at);
        return Literal(e);
    }
    case '^':
        ++pos;
        return Literal(ReadControl());
    case '.':
        ++pos;
        return Members(Only('\n'), true);
    case '~': {
        ++pos;
        if (AtEnd())
            Refuse(at, "unexpected EOL");
        return Members(Only(Character()), true);
    }
    case '[':
        ++pos;
        return ExtendedSet();
    case '"':
        return Quoted();
    case '{':
        return Reference();
    default: {
        char32_t c = Character();
        Named(c, at);
        return Literal(c);
    }
    }
}

// {n}, {n,} or {n,m} after the atom x, which was read from `start`; the
// position is at the "{". Each further copy is the atom read again, so
// every copy has nodes of its own in the order of a written-out expression:
// x{2,4} is built as x x x? x?, x{2,} as x x x*.
NfaFragment Counted(NfaFragment x, size_t start)
{
    size_t at = pos++;
    auto number = [&] {
        if (AtEnd() || !IsDigit(Peek()))
            Refuse(at, "malformed repetition");
        long v = 0;
        while (!AtEnd() && IsDigit(Peek())) {
            v = std::min<long>(v * 10 + (text[pos++] - '0'), kMaxRepetition + 1);
        }
        return static_cast<int>(v);
    };
    int min = number(), max = min;
    if (!AtEnd() && Peek() == ',') {
        ++pos;
        max = !AtEnd() && Peek() == '}' ? -1 : number();
    }
    if (AtEnd() || Peek() != '}')
        Refuse(at, "malformed repetition");
    size_t after = pos + 1;
    if (min > kMaxRepetition || max > kMaxRepetition)
        Refuse(at, "repetition count above %d", kMaxRepetition);
    if (max != -1 && max < min)
        Refuse(at, "repetition range reversed");

    bool first = true;
    auto copy = [&] {
        if (first) {
            first = false;
            return x;
        }
        pos = start;
        return ExtendedPrimary();
    };
    NfaFragment result = Nothing();
    for (int k = 0; k < min; ++k, CheckSize(at))
        Link(result, copy());
    if (max == -1)
        Link(result, ApplyPostfix(copy(), '*'));
    for (int k = min; k < max; ++k, CheckSize(at))
        Link(result, ApplyPostfix(copy(), '?'));
    pos = after;
    return result;
}

// The postfix of an extended atom read from `start`: "*", "+", "?" or a
// counted repetition; one per atom.
NfaFragment ExtendedPostfix(NfaFragment x, size_t start)
{
    if (AtEnd())
        return x;
    if (Peek() == '{' && pos + 1 < length && IsDigit(text[pos + 1]))
        return Counted(x, start);
    return Postfix(x);
}

NfaFragment Compile(Call call, uint16_t token)
{
    NfaNode* head = NewNfaNode(CONN);
    NfaFragment running{head, head};
    // An alternative starts at its "|" and ends at the next one of its level,
    // so that a|b|c groups as (a|b)|c. A "|" that opens the whole expression
    // or a group is skipped without that stop, so every later alternative is
    // still compiled and the token keeps its accepting node.
    bool branch = false;
    if (!AtEnd() && Peek() == '|') {
        ++pos;
        branch = call == Call::Alternative;
    }
    uint16_t anchors = 0;
    while (!AtEnd() && Peek() != ')') {
        unsigned c = Peek();
        if (c == '|') {
            if (branch)
                break;
            running = UniteNfa(running, Compile(Call::Alternative, 0));
        } else if (c == '$' && pos == 0 && !mode.body) {
            anchors |= kAnchorLeft;
            ++pos;
        } else if (c == '$' && pos == length - 1 && !mode.body) {
            // Only the token's own call records anchors; a "$" that ends an
            // alternative after a top-level "|" is consumed here unused.
            anchors |= kAnchorRight;
            ++pos;
        } else if (mode.extended) {
            size_t start = pos;
            NfaFragment x = ExtendedPrimary();
            Link(running, ExtendedPostfix(x, start));
        } else if (c == '(') {
            Link(running, Postfix(Group()));
        } else {
            if (c == '{' && pos > 0 && text[pos - 1] != '(' && text[pos - 1] != '|' && LooksLikeCount(pos))
                WarnAt(Column(pos), "braces match themselves here: \"{\" after an atom is no repeat count\n");
            Link(running, Postfix(Atom()));
        }
    }
    if (call == Call::Token) {
        NfaNode* accept = NewNfaNode(CHAR);
        accept->token = token;
        accept->anchors = anchors;
        Link(running, {accept, accept});
    }
    return running;
}

Mode CurrentMode()
{
    Mode m;
    m.utf8 = Utf8Mode != 0;
    m.extended = ExtendedDialect != 0 || m.utf8;
    m.fold = FoldCase != 0;
    return m;
}

void Begin(const char* expression, Mode m)
{
    useAt = kNoUse;
    firstNode = NfaNodesCreated();
    text = reinterpret_cast<const unsigned char*>(expression);
    length = std::strlen(expression);
    pos = 0;
    groupDepth = 0;
    mode = m;
}

}  // namespace

NfaFragment CompileExpression(const char* expression, uint16_t token)
{
    Begin(expression, CurrentMode());
    lowerColumn = 0;
    // The classic language reads quotes as characters.
    if (!mode.extended && QuotedLiteral())
        WarnAt(Column(0), "quotes match themselves here: the token's strings begin and end with %s\n",
               text[0] == '"' ? "\"" : "'");
    // A ")" outside every group stops the token's call; the rest of the line
    // is ignored.
    return Compile(Call::Token, token);
}

void DefineName(const char* name, int nameColumn, const char* body, int bodyColumn)
{
    Mode m = CurrentMode();
    mode = m;
    const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
    bool wellFormed = IsNameStart(n[0]);
    for (size_t k = 0; n[k] != '\0'; ++k)
        wellFormed = wellFormed && IsNameChar(n[k]);
    if (!wellFormed)
        FatalAt(nameColumn, 2, "malformed definition name\n");
    if (names.count(name) != 0)
        FatalAt(nameColumn, 2, "name defined twice\n");
    // The body is compiled once here so that its errors point at this line;
    // those nodes stay unreached, every use compiles it again.
    m.body = true;
    SetExpressionColumn(bodyColumn);
    Begin(body, m);
    Compile(Call::Group, 0);
    names[name] = {body, m};
}

void ForgetNames() { names.clear(); }

int LowerCaseColumn() { return lowerColumn; }
