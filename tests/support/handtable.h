// Test support: compiled tables written by hand, state by state, in any of
// the three transition encodings, for engine tests that need exact control.
#ifndef KORVAN_TEST_HANDTABLE_H
#define KORVAN_TEST_HANDTABLE_H

#include <string>
#include <utility>
#include <vector>

#include "KORVAN.H"

struct HandState {
    unsigned short token = 0;
    bool left = false;
    bool right = false;
    // (characters, target state); a later entry overrides an earlier one.
    std::vector<std::pair<std::string, short>> edges;
};

enum class Encoding { Normal, Pairs, Ranges };

// The characters from a to b inclusive.
inline std::string CharRange(unsigned char a, unsigned char b)
{
    std::string s;
    for (unsigned c = a; c <= b; ++c)
        s += static_cast<char>(c);
    return s;
}

class HandTable {
public:
    // states[0] is state 1, the start state.
    HandTable(const std::vector<HandState>& states, bool caseSensitive, Encoding encoding = Encoding::Normal)
    {
        nodes_.resize(states.size() + 2, LEXNODE{});
        elements_.push_back(1);
        for (size_t k = 0; k < states.size(); ++k) {
            const HandState& st = states[k];
            LEXNODE& node = nodes_[k + 1];
            node.token = st.token;
            node.left_anchor = st.left;
            node.right_anchor = st.right;
            short target[256] = {};
            for (const auto& [chars, to] : st.edges)
                for (char c : chars)
                    target[static_cast<unsigned char>(c)] = to;
            int lo = 0, hi = 255;
            while (lo < 256 && target[lo] == 0)
                ++lo;
            if (lo == 256)
                continue;
            while (target[hi] == 0)
                --hi;
            node.table_item_start = static_cast<unsigned short>(elements_.size());
            std::vector<short> entries;
            short type = 1, start = static_cast<short>(lo), end = static_cast<short>(hi);
            if (encoding == Encoding::Normal) {
                for (int c = lo; c <= hi; ++c)
                    entries.push_back(target[c]);
            } else if (encoding == Encoding::Pairs) {
                type = 2;
                for (int c = lo; c <= hi; ++c)
                    if (target[c] != 0) {
                        entries.push_back(static_cast<short>(c));
                        entries.push_back(target[c]);
                    }
            } else {
                type = 3;
                start = 0;
                end = 255;
                for (int c = lo; c < 256; ++c)
                    if (c == lo || target[c] != target[c - 1]) {
                        entries.push_back(static_cast<short>(c));
                        entries.push_back(target[c]);
                    }
                if (entries.back() == 0)
                    end = static_cast<short>(entries[entries.size() - 2] - 1);
            }
            elements_.push_back(type);
            elements_.push_back(start);
            elements_.push_back(end);
            elements_.push_back(static_cast<short>(entries.size()));
            elements_.insert(elements_.end(), entries.begin(), entries.end());
        }
        elements_.push_back(0);
        object_.Node = nodes_.data();
        object_.TransitionTable = elements_.data();
        object_.FirstLex = 1;
        object_.StartToken = 1;
        object_.CaseSensitive = caseSensitive ? 1 : 0;
    }
    HandTable(const HandTable&) = delete;
    HandTable& operator=(const HandTable&) = delete;

    LEXOBJECT* object() { return &object_; }
    size_t states() const { return nodes_.size() - 2; }

private:
    std::vector<LEXNODE> nodes_;
    std::vector<short> elements_;
    LEXOBJECT object_{};
};

// Token numbers of the small lexer below.
enum SmallToken : short {
    kBlank = 1,     // [ \t]+
    kNewline = 2,   // \n
    kIdent = 3,     // [A-Z]+ (lower case folds when the table is case-insensitive)
    kNumber = 4,    // [0-9]+
    kStep = 5,      // STEP, which beats the identifier reading
    kEqEq = 7,      // ==  (a lone = is no token)
    kHash = 8,      // #   at the start of a line only
    kSemi = 9,      // ;   only before a newline or the end of input
    kNul = 10,      // the byte 0
    kFF = 11,       // the byte 255
};

inline std::vector<HandState> SmallLexer()
{
    const std::string upper = CharRange('A', 'Z'), digits = CharRange('0', '9');
    return {
        /* 1 */ {0, false, false, {{" \t", 2}, {"\n", 3}, {upper, 4}, {"S", 5}, {digits, 9}, {"=", 10},
                                   {"#", 12}, {";", 13}, {std::string(1, '\0'), 14}, {"\xFF", 15}}},
        /* 2 */ {kBlank, false, false, {{" \t", 2}}},
        /* 3 */ {kNewline, false, false, {}},
        /* 4 */ {kIdent, false, false, {{upper, 4}}},
        /* 5 */ {kIdent, false, false, {{upper, 4}, {"T", 6}}},
        /* 6 */ {kIdent, false, false, {{upper, 4}, {"E", 7}}},
        /* 7 */ {kIdent, false, false, {{upper, 4}, {"P", 8}}},
        /* 8 */ {kStep, false, false, {{upper, 4}}},
        /* 9 */ {kNumber, false, false, {{digits, 9}}},
        /* 10 */ {0, false, false, {{"=", 11}}},
        /* 11 */ {kEqEq, false, false, {}},
        /* 12 */ {kHash, true, false, {}},
        /* 13 */ {kSemi, false, true, {}},
        /* 14 */ {kNul, false, false, {}},
        /* 15 */ {kFF, false, false, {}},
    };
}

// The small lexer folding case, built once per test program, and the
// engine object on it (set at first use).
inline HandTable& Small()
{
    static HandTable table(SmallLexer(), false);
    return table;
}

inline short SmallObject()
{
    static short handle = LexSetObject(Small().object());
    return handle;
}

#endif
