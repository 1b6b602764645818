// The reference matcher: parses the expression syntax into a tree of its own
// and answers matches by simulating sets of input positions over that tree.
// Written from the syntax and scanning rules alone; it shares no code with
// the generator or the engine, so that the two can be checked against it.
#include "reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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
};

// Recursive-descent reading of one expression, following the compiler's
// reading rules: postfix operators bind to the atom before them (one each),
// concatenation binds tighter than alternation, ")" outside a group ends the
// expression, and operator characters are literal where no atom precedes.
class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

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
            if (c == '$' && pos_ == 0) {
                if (anchors)
                    anchors->left_anchor = true;
                ++pos_;
                continue;
            }
            if (c == '$' && pos_ + 1 == s_.size()) {
                if (anchors)
                    anchors->right_anchor = true;
                ++pos_;
                continue;
            }
            Node atom;
            if (c == '(') {
                ++pos_;
                atom = Sequence(false, nullptr);
                if (AtEnd() || Peek() != ')')
                    throw Refused{"unmatched '('"};
                ++pos_;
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
        case '\\': ++pos_; return Single(Escape());
        case '^': ++pos_; return Single(Control());
        case '.': ++pos_; return AllBut(kNewline);
        case '~':
            ++pos_;
            if (AtEnd())
                throw Refused{"unexpected EOL"};
            return AllBut(s_[pos_++]);
        case '[': ++pos_; return Set();
        default: ++pos_; return Single(c);
        }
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
        if (complement) {
            set.flip();
            set.reset(kNewline);
        }
        return set;
    }

    std::string_view s_;
    size_t pos_ = 0;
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
    while (at < text.size()) {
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
            } else if (word == "%OPTION" && !rest.empty() && (rest[0] == 'C' || rest[0] == 'c')) {
                // The value is the next word, else the switch word's second letter.
                size_t v = rest.find_first_not_of(" \t", rest.find_first_of(" \t"));
                char value = v != std::string::npos ? rest[v] : rest.size() > 1 ? rest[1] : 'N';
                r.def.case_sensitive = value == 'Y' || value == 'y';
            }
            continue;
        }
        Parsed p = Parse(rest);
        if (!p.ok && r.error.empty())
            r.error = p.error;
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
