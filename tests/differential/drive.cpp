// Engine drivers shared by the differential test and the fuzz harnesses.
#include "drive.h"

#include <cstdio>

#include "KORVAN.H"

namespace drive {
namespace {

// Maps a null text to a visible marker, because building a std::string from a null pointer is
// undefined; the marker then shows up as an ordinary disagreement.
std::string TextOf(const char* p)
{
    return p ? std::string(p) : std::string("<null>");
}

// The callback takes no argument, so its source and position live here. The string is borrowed and
// must outlive the stream that reads it.
const std::string* g_feed = nullptr;
size_t g_feed_pos = 0;

short FeedFunction()
{
    if (g_feed_pos >= g_feed->size())
        return -1;
    // The cast keeps byte 0xFF at 255; as a signed char it would come out as -1 and read as the
    // end of input.
    return static_cast<unsigned char>((*g_feed)[g_feed_pos++]);
}

}  // namespace

std::string Printable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        // Backslash and quote are escaped too (a backslash becomes \x5c), so an escape in a report
        // can't be mistaken for input text.
        if (c >= 32 && c < 127 && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

std::string CText(const std::string& s)
{
    return s.substr(0, s.find('\0'));
}

std::vector<Piece> Pull(short s, size_t length, const std::vector<Piece>* expected,
                        std::string* problem, bool through_nested)
{
    std::vector<Piece> out;
    short advanced = 0;
    bool have_advanced = false;
    // Bounds the scan when the engine stops moving forward: for 3 bytes, 14 turns, then the
    // closing -3 piece.
    for (size_t guard = 0; guard < 2 * length + 8; ++guard) {
        short t = ThisToken(s);
        if (have_advanced && t != advanced && problem->empty())
            *problem = "AdvanceToken returned " + std::to_string(advanced) +
                       " but ThisToken then gave " + std::to_string(t);
        // Only a turn that ends in AdvanceToken sets this again; after AdvanceChar there is no
        // promised token to compare.
        have_advanced = false;
        if (t == -3) {
            out.push_back({-3, "lexerror " + std::to_string(lexerror)});
            return out;
        }
        if (t == -1) {
            out.push_back({-1, ""});
            // A nested file's end: the enclosing file goes on after it.
            LEXLINEINFO* info = through_nested ? LexLineInfo(s) : nullptr;
            // Depth 1 is the outermost input, so its -1 ends the scan even with through_nested.
            if (!info || info->Depth <= 1)
                return out;
            advanced = AdvanceToken(s);
            have_advanced = true;
            continue;
        }
        if (t == 0) {
            short c = ThisChar(s);
            out.push_back({0, std::string(1, static_cast<char>(c))});
            if (c < 0 || AdvanceChar(s) == -3) {
                out.push_back({-3, "ThisChar/AdvanceChar failed"});
                return out;
            }
            continue;
        }
        out.push_back({t, TextOf(ThisTokenText(s))});
        // The piece just recorded is at k - 1, so k indexes the expected next one. Looking ahead
        // only at even k exercises advancing both with and without a preceding NextToken.
        size_t k = out.size();
        if (expected && k < expected->size() && k % 2 == 0 && problem->empty()) {
            const Piece& next = (*expected)[k];
            short n = NextToken(s);
            if (n != next.token) {
                *problem = "NextToken after piece " + std::to_string(k - 1) + " gave " +
                           std::to_string(n) + ", expected " + std::to_string(next.token);
            } else if (n > 0 && TextOf(NextTokenText(s)) != CText(next.text)) {
                *problem = "NextTokenText after piece " + std::to_string(k - 1) + " gave \"" +
                           Printable(TextOf(NextTokenText(s))) + "\"";
            }
        }
        advanced = AdvanceToken(s);
        have_advanced = true;
    }
    out.push_back({-3, "scan did not end"});
    return out;
}

std::vector<Piece> Push(short s, const std::string& input)
{
    std::vector<Piece> out;
    // Records one BuildToken result and returns true when the scan is over. A 0 records nothing,
    // so feeding goes on.
    auto take = [&](short r) {
        if (r > 0)
            out.push_back({r, TextOf(ThisTokenText(s))});
        else if (r == -3)
            out.push_back({-3, "lexerror " + std::to_string(lexerror)});
        else if (r == -1)
            out.push_back({-1, ""});
        return r == -3 || r == -1;
    };
    for (unsigned char c : input)
        if (take(BuildToken(s, c)))
            return out;
    // The end may have to be signalled repeatedly, since each call can still hand out a pending
    // token before -1 arrives.
    for (size_t guard = 0; guard < input.size() + 4; ++guard) {
        short r = BuildToken(s, -1);
        if (r == 0) {
            out.push_back({0, "BuildToken(-1) asked for more"});
            return out;
        }
        if (take(r))
            return out;
    }
    out.push_back({-3, "push mode did not end"});
    return out;
}

std::vector<Piece> WithCTexts(std::vector<Piece> pieces)
{
    for (Piece& p : pieces)
        if (p.token > 0)
            p.text = CText(p.text);
    return pieces;
}

std::vector<Piece> PushExpectation(const std::vector<Piece>& pull)
{
    std::vector<Piece> out;
    for (const Piece& p : pull) {
        if (p.token == 0) {
            // Must be spelled exactly as Push writes its error piece, since the two lists are
            // compared as text.
            out.push_back({-3, "lexerror -2"});
            return out;
        }
        out.push_back(p);
    }
    return out;
}

short OpenFeed(short h, const std::string* input)
{
    // Both globals are set before the stream is opened, so a read during opening already starts at
    // the first byte.
    g_feed = input;
    g_feed_pos = 0;
    return LexInputFunction(h, FeedFunction);
}

}  // namespace drive
