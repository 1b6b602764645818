// The regular-expression compiler: one recursive-descent pass over a token's
// expression that creates NFA nodes as it meets their constructs. Exposes
// CompileExpression (expression.h); the parser and its state are private.
#include "expression.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics.h"
#include "settings.h"
#include "support.h"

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

constexpr uint16_t kAnchorLeft = 1;
constexpr uint16_t kAnchorRight = 2;

bool AtEnd() { return pos >= length; }
unsigned Peek() { return text[pos]; }
bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }
// The column in the definition line of byte `at` of the expression.
int Column(size_t at) { return ExpressionColumn(at); }

// Notes a character that the expression names at byte `at`.
void Named(unsigned c, size_t at)
{
    if (c >= 'a' && c <= 'z' && lowerColumn == 0)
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

// The character after a backslash; the position is just past the backslash.
unsigned ReadEscape()
{
    const size_t backslash = pos - 1;
    if (AtEnd())
        FatalAt(Column(backslash), 2, "unexpected EOL\n");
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
        FatalAt(Column(backslash), 2, "decimal escape above 255: no such character\n");
    return value;
}

// The character after a caret; the position is just past the caret.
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
    FatalAt(Column(pos - 1), 2, "Invalid control char value\n");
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
    if (complement) {
        lowerColumn = lowerBefore;
        for (uint16_t& word : n->charset)
            word = static_cast<uint16_t>(~word);
        RemoveChar(n, '\n');
    }
}

// One atom as a single CHAR node; the position is at its first character.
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
            FatalAt(Column(pos - 1), 2, "unexpected EOL\n");
        AddRange(n, 0, 255);
        RemoveChar(n, text[pos++]);
        break;
    case '[':
        ReadSet(n);
        break;
    default:
        Named(c, pos - 1);
        AddChar(n, c);
        break;
    }
    return {n, n};
}

// Applies a "*", "+" or "?" that follows the atom x. The exit node keeps
// next[0] free for the following link.
NfaFragment Postfix(NfaFragment x)
{
    if (AtEnd())
        return x;
    unsigned op = Peek();
    if (op != '*' && op != '+' && op != '?')
        return x;
    ++pos;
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

// Links b behind a: a's exit moves on to b's entry.
void Link(NfaFragment& a, NfaFragment b)
{
    if (DebuggingMode)
        LEX_ASSERT(a.last->next[0] == nullptr, "LEX04", 476);
    a.last->next[0] = b.first;
    a.last = b.last;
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
        } else if (c == '(') {
            const int open = Column(pos);
            ++pos;
            if (groupDepth >= kMaxGroupNesting)
                FatalAt(open, 2, "groups nested deeper than %d levels\n", kMaxGroupNesting);
            ++groupDepth;
            NfaFragment group = Compile(Call::Group, 0);
            --groupDepth;
            if (AtEnd() || Peek() != ')')
                FatalAt(open, 2, "unmatched '('\n");
            ++pos;
            Link(running, Postfix(group));
        } else if (c == '$' && pos == 0) {
            anchors |= kAnchorLeft;
            ++pos;
        } else if (c == '$' && pos == length - 1) {
            // Only the token's own call records anchors; a "$" that ends an
            // alternative after a top-level "|" is consumed here unused.
            anchors |= kAnchorRight;
            ++pos;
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

}  // namespace

NfaFragment CompileExpression(const char* expression, uint16_t token)
{
    text = reinterpret_cast<const unsigned char*>(expression);
    length = std::strlen(expression);
    pos = 0;
    groupDepth = 0;
    lowerColumn = 0;
    if (QuotedLiteral())
        WarnAt(Column(0), "quotes match themselves here: the token's strings begin and end with %s\n",
               text[0] == '"' ? "\"" : "'");
    // A ")" outside every group stops the token's call; the rest of the line
    // is ignored.
    return Compile(Call::Token, token);
}

int LowerCaseColumn() { return lowerColumn; }
