// Test support: the tokens of an engine stream as a list, read in pull mode
// (ThisToken/AdvanceToken) or in push mode (BuildToken), for comparing.
#ifndef KORVAN_TEST_TOKENLIST_H
#define KORVAN_TEST_TOKENLIST_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "KORVAN.H"

struct Tok {
    short token;
    std::string text;
    bool operator==(const Tok&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    os << t.token << ":\"";
    for (unsigned char c : t.text)
        os << (c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">");
    return os << "\"";
}

// Text of the current token record; a token whose text is the byte 0
// (`nulToken`) shows as that byte.
inline std::string CurrentText(short s, short token, short nulToken)
{
    const char* text = ThisTokenText(s);
    if (text == nullptr)
        return "<null>";
    return token == nulToken && text[0] == '\0' ? std::string(1, '\0') : std::string(text);
}

// Every token of a pull-mode stream up to the end of input; a position where
// no token matches shows as token 0 with the character stepped over.
inline std::vector<Tok> Pull(short s, short nulToken = 0, size_t limit = 100000)
{
    std::vector<Tok> out;
    for (short t = ThisToken(s); t != -1 && out.size() < limit;) {
        if (t == 0) {
            out.push_back({0, std::string(1, static_cast<char>(ThisChar(s)))});
            AdvanceChar(s);
            t = ThisToken(s);
            continue;
        }
        EXPECT_GT(t, 0) << "lexerror " << lexerror;
        if (t < 0)
            break;
        out.push_back({t, CurrentText(s, t, nulToken)});
        t = AdvanceToken(s);
    }
    return out;
}

// Every token that push mode reports for the bytes of `input` followed by
// the end of input; a -3 ends the list as token -3 with lexerror as text.
inline std::vector<Tok> Push(short s, const std::string& input, short nulToken = 0)
{
    std::vector<Tok> out;
    auto take = [&](short r) {
        if (r > 0)
            out.push_back({r, CurrentText(s, r, nulToken)});
        if (r == -3)
            out.push_back({-3, std::to_string(lexerror)});
        return r;
    };
    for (unsigned char c : input)
        if (take(BuildToken(s, c)) == -3)
            return out;
    for (int guard = 0; guard < 1000; ++guard) {
        short r = take(BuildToken(s, -1));
        if (r == -1 || r == -3)
            break;
    }
    return out;
}

// A function stream's character source over a fixed list of codes, with a
// count of the calls.
struct Feed {
    static inline std::vector<short> codes;
    static inline size_t calls = 0;
    static short Next()
    {
        short c = calls < codes.size() ? codes[calls] : -1;
        ++calls;
        return c;
    }
    static void Start(std::vector<short> list)
    {
        codes = std::move(list);
        calls = 0;
    }
    static void StartBytes(const std::string& bytes)
    {
        codes.clear();
        for (unsigned char c : bytes)
            codes.push_back(c);
        calls = 0;
    }
};

#endif
