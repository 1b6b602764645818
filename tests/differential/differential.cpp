// Generates random definitions and inputs, runs them through scanforge and
// the engine, and compares every token with the reference matcher; shrinks a
// disagreement to a small case.
#include "differential.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "KORVAN.H"
#include "drive.h"
#include "reference.h"
#include "generator.h"
#include "settings.h"
#include "workfiles.h"
#include "static_table.h"
#include "utility.h"
using namespace korvan;

namespace differential {
namespace {

using reference::Piece;
using drive::Printable;

// ---- generation -------------------------------------------------------------

int Pick(std::mt19937_64& rng, int n)
{
    // The result lies in 0 to n-1, so n must be at least 1; zero would divide by zero. Taking the
    // remainder directly, with no standard distribution, means one seed gives the same draws with
    // every standard library.
    return static_cast<int>(rng() % static_cast<uint64_t>(n));
}

// N is deduced from the array, so a table can grow without a count to keep in step. Draws are
// uniform over entries, so an entry listed twice comes up twice as often, as "A" and "B" do in
// kAtoms.
template <size_t N>
const char* OneOf(std::mt19937_64& rng, const char* const (&items)[N])
{
    return items[Pick(rng, N)];
}

// Atoms over a small alphabet: the letters a, b, A, B, newline and a few
// operator characters, written in every form the syntax has for them.
const char* const kAtoms[] = {
    "a", "b", "A", "B", "A", "B", "a", "b",
    "\\n", "^J", "\\*", "\\$", "\\|", "\\(", "\\\\", "\\s", "\\65", "\\97", "\\0", "\\255", "^@",
    ".", "~a", "~A", "~*", "~\\",
    "[ab]", "[AB]", "[a-b]", "[A-B]", "[B-A]", "[~a]", "[~A]", "[~AB]", "[]", "[\\n]",
    "[\\nA]", "[~\\n]", "[~]", "[.]", "[\\n.]", "[a-]]", "[^J]", "[*$]", "[\\0-A]", "[A-\\255]",
    "()", "(|A)", "(a||B)",
};

std::string RandomExpression(std::mt19937_64& rng, int depth);

// Calls RandomExpression for a group and is called by it for each atom. A group comes up one time
// in six and only below depth 3, which bounds the recursion; at depth 3 the atom has to come from
// the table.
std::string RandomAtom(std::mt19937_64& rng, int depth)
{
    std::string atom;
    if (depth < 3 && Pick(rng, 6) == 0)
        atom = "(" + RandomExpression(rng, depth + 1) + ")";
    else
        atom = OneOf(rng, kAtoms);
    // Of eight outcomes two give "*", one "+", one "?" and four leave the atom bare. The operator
    // also lands on groups and on atoms that can match nothing, such as "()*".
    switch (Pick(rng, 8)) {
    case 0: case 1: atom += "*"; break;
    case 2: atom += "+"; break;
    case 3: atom += "?"; break;
    default: break;
    }
    return atom;
}

std::string RandomExpression(std::mt19937_64& rng, int depth)
{
    std::string e;
    // Three times in four there is a single alternative, otherwise two or three. With one to three
    // atoms in each, one level holds at most nine atoms.
    int alternatives = Pick(rng, 4) == 0 ? 2 + Pick(rng, 2) : 1;
    for (int a = 0; a < alternatives; ++a) {
        if (a > 0)
            e += "|";
        int atoms = 1 + Pick(rng, 3);
        for (int k = 0; k < atoms; ++k)
            e += RandomAtom(rng, depth);
    }
    return e;
}

// Atoms of the extended dialect in byte mode: the new escapes, complements,
// quoted strings, \u{...} as UTF-8 bytes, and classic forms it keeps.
const char* const kExtendedAtoms[] = {
    "a", "b", "A", "B", "a", "B", "\\r", "\\x61", "\\x0a", "\\xff", "\\u{41}", "\\u{e9}", "\\cJ",
    "\\0", "\\65", "\\{", "\\\"", "^J", ".", "~a", "~\\", "[^a]", "[^]", "[]", "[~a]", "[^\\cJA]",
    "[\\x41-\\x42b]", "[\\xfe-\\xff]", "[a^]", "[{}\"]", "[.]", "\"ab\"", "\"a\\nB\"", "\"\"",
    "\"\\u{e9}\"", "\"*|\"", "()", "(a|\"b\")",
};

// Atoms of the UTF-8 mode: code points of one to four bytes, ranges over
// them, complements and Unicode classes small enough for the table format.
const char* const kUtf8Atoms[] = {
    "a", "B", "\u03b1", "\u03b2", "\u00e9", "\U0001f600", ".", "~a", "~\u03b1", "[^a]", "[^\u03b1]", "[^]",
    "[\u03b1-\u03c9]", "[a\u00e9-\u00ff]", "[\U0001f600-\U0001f602b]", "\\p{Greek}", "\\P{Greek}",
    "[\\p{Lu}]", "[^\\p{Greek}a]", "\\u{3b1}", "\\xe9", "\\233", "\\x61", "\"\u03b1\u03b2\"",
    "\"\\u{1f600}a\"", "[.]", "[]", "(\u03b1|\u00e9)", "\\cJ", "k", "\u03a3", "[^k]",
};

const char* const kCounts[] = {"{2}", "{0,1}", "{1,}", "{0}", "{2,3}", "{0,}", "{1,2}"};

std::string ExtendedExpression(std::mt19937_64& rng, int depth, bool utf8, int names);

// names is how many definitions may be referred to: with names 2 the reference is {N1} or {N2}.
// With names 0, or with a group drawn at depth 2, the draw falls through to the atom table of the
// mode.
std::string ExtendedAtom(std::mt19937_64& rng, int depth, bool utf8, int names)
{
    std::string atom;
    int kind = Pick(rng, 12);
    if (depth < 2 && kind == 0)
        atom = "(" + ExtendedExpression(rng, depth + 1, utf8, names) + ")";
    else if (names > 0 && kind == 1)
        atom = "{N" + std::to_string(1 + Pick(rng, names)) + "}";
    else
        atom = utf8 ? OneOf(rng, kUtf8Atoms) : OneOf(rng, kExtendedAtoms);
    // Half of the atoms stay bare. A count is as likely as the three classic operators would be
    // with two draws among them, and it may be {0}, which leaves an atom that matches only the
    // empty text.
    switch (Pick(rng, 10)) {
    case 0: atom += "*"; break;
    case 1: atom += "+"; break;
    case 2: atom += "?"; break;
    case 3: case 4: atom += OneOf(rng, kCounts); break;
    default: break;
    }
    return atom;
}

std::string ExtendedExpression(std::mt19937_64& rng, int depth, bool utf8, int names)
{
    std::string e;
    int alternatives = Pick(rng, 4) == 0 ? 2 : 1;
    for (int a = 0; a < alternatives; ++a) {
        if (a > 0)
            e += "|";
        int atoms = 1 + Pick(rng, 3);
        for (int k = 0; k < atoms; ++k)
            e += ExtendedAtom(rng, depth, utf8, names);
    }
    return e;
}

// Raw strings of the extended dialect's syntax characters: its error paths.
std::string RawExtended(std::mt19937_64& rng, bool utf8)
{
    static const char* const kPieces[] = {"a", "(", ")", "{", "}", "{2", "{N1}", "{2,1}", "{1001}", ",", "|",
                                          "*", "\\", "\\x", "\\u{", "\\u{110000}", "\\p{", "\\p{Greek}",
                                          "\\p{Nope}", "[", "]", "[^", "-", "\"", "\\c", "~", "$", "\xce",
                                          "\u03b1", "\\u{e9}", "\\9999"};
    std::string e;
    int n = 1 + Pick(rng, 6);
    for (int k = 0; k < n; ++k) {
        // In byte mode the two-byte letter is swapped for "b", while the lone byte CE stays
        // possible in both modes. In UTF-8 mode that byte starts a sequence which no piece of the
        // list completes.
        const char* piece = OneOf(rng, kPieces);
        if (!utf8 && std::strcmp(piece, "\u03b1") == 0)
            piece = "b";
        e += piece;
    }
    return e;
}

// Inputs of UTF-8 mode: code points of every length and the byte strings
// that are no character (a stray continuation, a truncated sequence, an
// overlong form, a surrogate, bytes F5-FF).
std::string Utf8Input(std::mt19937_64& rng)
{
    static const char* const kPieces[] = {"a", "B", "\n", "\u03b1", "\u03c9", "\u00e9", "\U0001f600",
                                          "\U0001f602", "A", " ", "\u0391", "\u212a", "k", "\u03c2", "\u03a3", "\u00c9", "\x80", "\xce", "\xc0\xaf",
                                          "\xed\xa0\x80", "\xff", "{", "\""};
    std::string s;
    // Zero to nine pieces, so the empty input is among the results.
    int n = Pick(rng, 10);
    for (int k = 0; k < n; ++k)
        s += OneOf(rng, kPieces);
    return s;
}

// Raw strings of syntax characters: they reach the literal-in-some-places
// rules and the error paths that well-formed expressions never touch.
std::string RawExpression(std::mt19937_64& rng)
{
    static const char kChars[] = "abAB()|*+?$[]-~.\\^ nJ0";
    std::string e;
    int n = 1 + Pick(rng, 7);
    // The array's size includes the terminating zero byte, hence the minus one; without it a NUL
    // could be drawn into the expression.
    for (int k = 0; k < n; ++k)
        e += kChars[Pick(rng, sizeof kChars - 1)];
    return e;
}

// Gives 0 to 14 characters. With any_byte, about one in eight is a NUL or the byte FF. An input
// holding a NUL is left out of the string stream checks, since those pass C strings.
std::string RandomInput(std::mt19937_64& rng, bool any_byte)
{
    static const char kChars[] = "abABAB\n\n*$| ";
    std::string s;
    int n = Pick(rng, 15);
    for (int k = 0; k < n; ++k) {
        if (any_byte && Pick(rng, 8) == 0)
            s += Pick(rng, 2) ? '\0' : '\xff';
        else
            s += kChars[Pick(rng, sizeof kChars - 1)];
    }
    return s;
}

// Long enough to cross the engine's refill, growth and compaction points:
// pieces of short inputs, with long lines now and then.
std::string LongInput(std::mt19937_64& rng)
{
    std::string s;
    // The target is 100 to 399 bytes. Whole pieces of up to 14 bytes are added until it is
    // reached, so the result can run up to 13 bytes over, 412 at the most. An empty piece just
    // means another turn of the loop.
    size_t length = 100 + Pick(rng, 300);
    // In half of the cases every newline becomes an "a", which makes the whole text one line.
    bool long_lines = Pick(rng, 2) == 0;
    while (s.size() < length) {
        std::string piece = RandomInput(rng, false);
        if (long_lines)
            for (char& ch : piece)
                if (ch == '\n')
                    ch = 'a';
        s += piece;
    }
    return s;
}

// ---- running scanforge ------------------------------------------------------

// The tested section's prefix; an earlier section, when there is one, is
// written under another.
const char* kPrefix = "P";
// With earlier tokens the command line names Q and a %START line switches to P, so the outputs of
// the tested section are called P in both layouts.
const char* kEarlierPrefix = "Q";

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the generator in a child process so that a crash, a hang or state
// left behind by one run cannot touch the next one or the comparison.
int RunScanforge(const std::string& dir, const std::vector<std::string>& args, std::string* err)
{
    // fork copies unwritten stdio buffers, and the child could then write the same text a second
    // time. Flushing first leaves nothing to copy.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        // The statuses 120, 121 and 122 mark faults of the run itself: the directory could not be
        // entered, ScanforgeMain returned without a ProgramExit, or some other exception came out.
        // Check accepts none of them as a result.
        if (chdir(dir.c_str()) != 0)
            _exit(120);
        // The path is relative to the directory just entered, so this must come after chdir.
        // O_TRUNC drops the messages of the previous run, which would otherwise be searched as if
        // they belonged to this one.
        int e = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int o = open("/dev/null", O_WRONLY);
        dup2(e, 2);
        dup2(o, 1);
        // A run that is still going after 20 seconds gets SIGALRM, whose default action ends the
        // process; the parent then reports 128 + 14 = 142.
        alarm(20);
        std::vector<char*> argv;
        static char name[] = "scanforge";
        argv.push_back(name);
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // The closing null follows the argv convention and is not counted in argc, hence size() -
        // 1 below. The strings point into args, which the child holds as its own copy after fork.
        argv.push_back(nullptr);
        SetEndProgramThrows(true);
        int status = 121;
        try {
            ScanforgeMain(static_cast<int>(argv.size() - 1), argv.data());
        } catch (const ProgramExit& x) {
            status = x.status;
        } catch (...) {
            status = 122;
        }
        // _exit skips the exit handlers and static destructors that the child inherited from the
        // test program; they belong to the parent.
        _exit(status);
    }
    // Waiting comes before reading stderr.txt, so the messages are complete when they are read.
    int st = 0;
    waitpid(pid, &st, 0);
    *err = ReadAll(dir + "/stderr.txt");
    // A killed child becomes 128 plus the signal number, in the manner of a shell, so a crash
    // cannot be taken for exit 0 or 2.
    if (WIFSIGNALED(st))
        return 128 + WTERMSIG(st);
    return WEXITSTATUS(st);
}

// ---- running the engine -----------------------------------------------------

std::string Disagreement(const char* mode, const std::string& input,
                         const std::vector<Piece>& want, const std::vector<Piece>& got)
{
    return std::string(mode) + " on \"" + Printable(input) + "\"\n  reference: " +
           reference::Describe(want) + "\n  engine:    " + reference::Describe(got) + "\n";
}

// The stream closes on return, so the bytes are on their way to the file before the engine opens
// it; binary mode keeps newlines and NULs as they are.
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

// A file nested after the first token of another: the first token, then the
// nested file's pieces up to its end (-1), then the rest of the outer file.
// The nested text follows the outer token's last character, so it starts a
// line only after a newline; the rest follows the nested end, a line start.
std::string CheckNested(short h, const reference::Definition& def, const std::string& outer,
                        const std::string& inner, const std::string& dir)
{
    // With no token at the start there is nothing to nest after, and the case counts as agreed.
    // Further down, outer[first - 1] needs the first token to have at least one character.
    std::vector<Piece> outer_pieces = reference::Scan(def, outer);
    if (outer_pieces[0].token <= 0)
        return "";
    // For an outer text "ab" whose first token is "a", first is 1: the inner text is scanned as
    // the middle of a line, because "a" is no newline, and then "b" is scanned from a line start.
    size_t first = outer_pieces[0].text.size();
    std::vector<Piece> want{outer_pieces[0]};
    for (const Piece& p : reference::Scan(def, inner, outer[first - 1] == '\n'))
        want.push_back(p);
    for (const Piece& p : reference::Scan(def, outer.substr(first)))
        want.push_back(p);
    // The engine's texts are read below as C strings, which stop at a NUL, so the expected texts
    // get the matching form before the comparison.
    want = drive::WithCTexts(want);

    WriteBytes(dir + "/outer.txt", outer);
    WriteBytes(dir + "/inner.txt", inner);
    short s = LexInputFile(h, (dir + "/outer.txt").c_str());
    if (s < 1)
        return "LexInputFile failed, lexerror " + std::to_string(lexerror) + "\n";
    std::vector<Piece> got;
    // The first token must be scanned before the push, since the nested file is meant to follow
    // it. Without a token here, got keeps a single piece and the comparison below reports the
    // difference.
    short t = ThisToken(s);
    const char* text = t > 0 ? ThisTokenText(s) : nullptr;
    got.push_back({t, text ? std::string(text) : std::string()});
    std::string problem;
    if (t > 0) {
        // A failed call is recorded as a piece numbered -3 with the error as its text, so it shows
        // up in the comparison instead of needing a report of its own.
        if (LexPushFile(s, (dir + "/inner.txt").c_str()) != 0) {
            got.push_back({-3, "LexPushFile failed, lexerror " + std::to_string(lexerror)});
        } else {
            // Advancing only after the push makes the next token come from the nested file. The
            // expected list handed to Pull leaves out the first piece, which has already been
            // collected.
            AdvanceToken(s);
            std::vector<Piece> rest(want.begin() + 1, want.end());
            for (const Piece& p : drive::Pull(s, outer.size() + inner.size(), &rest, &problem, true))
                got.push_back(p);
        }
    }
    LexCloseStream(s);
    std::string shown = "\"" + Printable(outer) + "\" with \"" + Printable(inner) +
                        "\" nested after its first token";
    // A difference in the pieces is reported ahead of a problem noted by Pull, because it shows
    // both lists in full.
    if (got != want)
        return "file stream on " + shown + "\n  reference: " + reference::Describe(want) +
               "\n  engine:    " + reference::Describe(got) + "\n";
    if (!problem.empty())
        return "file stream on " + shown + ": " + problem + "\n";
    return "";
}

// The same table read with the other case rule, switched in after the first
// token: that token stays, and the rest is scanned with the other table from
// the end of it.
std::string CheckSwitch(short h, short other, const reference::Definition& def,
                        const std::string& input)
{
    std::vector<Piece> first = reference::Scan(def, input);
    // A C string ends at the first NUL, so such an input would reach the engine cut short and
    // could not match the reference scan of the whole.
    if (first[0].token <= 0 || input.find('\0') != std::string::npos)
        return "";
    // Only the case rule differs in the copy; the tokens and their numbers are the same. The rest
    // counts as a line start only if the first token ended in a newline.
    reference::Definition flipped = def;
    flipped.case_sensitive = !def.case_sensitive;
    size_t length = first[0].text.size();
    std::vector<Piece> want{first[0]};
    for (const Piece& p : reference::Scan(flipped, input.substr(length), input[length - 1] == '\n'))
        want.push_back(p);

    short s = LexInputString(h, input.c_str());
    std::vector<Piece> got;
    short t = ThisToken(s);
    got.push_back({t, t > 0 ? std::string(ThisTokenText(s)) : std::string()});
    NextToken(s);  // a look-ahead scanned with the old table must be dropped
    // The old handle must come back. Anything else adds a -3 piece, and the lists then differ even
    // if the tokens agree.
    if (LexChangeTable(s, other) != h)
        got.push_back({-3, "LexChangeTable did not return the old table"});
    std::string problem;
    // The switch comes before this advance, so the token after the first is the earliest one
    // scanned by the new table.
    AdvanceToken(s);
    std::vector<Piece> rest(want.begin() + 1, want.end());
    for (const Piece& p : drive::Pull(s, input.size(), &rest, &problem))
        got.push_back(p);
    LexCloseStream(s);
    if (got != want)
        return Disagreement("string stream switched to the other case rule", input, want, got);
    if (!problem.empty())
        return "string stream switched on \"" + Printable(input) + "\": " + problem + "\n";
    return "";
}

// Text submitted after the first token has been advanced past: inserted
// before the rest (mode 1) or replacing it (mode 2), scanned on from there.
std::string CheckSubmit(short h, const reference::Definition& def, const std::string& input,
                        const std::string& text, short mode)
{
    std::vector<Piece> first = reference::Scan(def, input);
    if (first[0].token <= 0 || input.find('\0') != std::string::npos ||
        text.find('\0') != std::string::npos)
        return "";
    // With input "abc", first token "a" and text "X", mode 1 expects "Xbc" to be scanned next and
    // mode 2 expects "X" alone.
    size_t length = first[0].text.size();
    std::string after = mode == 1 ? text + input.substr(length) : text;
    std::vector<Piece> want{first[0]};
    // Once the scans so far (the first token, then its look-ahead) have met
    // the end of the string, the stream stays at its end.
    if (reference::ScanReadsEnd(def, input, 0) || reference::ScanReadsEnd(def, input, length)) {
        // The expected list is then the first token and the end, whatever was submitted. Clearing
        // after also switches off the check of the returned count below.
        want.push_back({-1, ""});
        after.clear();
    } else {
        for (const Piece& p : reference::Scan(def, after, input[length - 1] == '\n'))
            want.push_back(p);
    }

    short s = LexInputString(h, input.c_str());
    std::vector<Piece> got;
    short t = ThisToken(s);
    got.push_back({t, t > 0 ? std::string(ThisTokenText(s)) : std::string()});
    // Submitting after the advance places the text behind the first token. Before it, that token
    // would still be current and the text would join at another point.
    AdvanceToken(s);
    short left = LexSubmitString(s, text.c_str(), mode);
    // The return value is expected to be the number of bytes still to be scanned: 3 for "Xbc" in
    // the example above. The cast is in range, since two generated inputs together stay below 1000
    // bytes.
    if (!after.empty() && left != static_cast<short>(after.size()))
        got.push_back({-3, "LexSubmitString returned " + std::to_string(left)});
    std::string problem;
    std::vector<Piece> rest(want.begin() + 1, want.end());
    for (const Piece& p : drive::Pull(s, after.size(), &rest, &problem))
        got.push_back(p);
    LexCloseStream(s);
    std::string what = std::string("string stream with \"") + Printable(text) +
                       (mode == 1 ? "\" inserted" : "\" replacing the rest") + " after its first token";
    if (got != want)
        return Disagreement(what.c_str(), input, want, got);
    if (!problem.empty())
        return what + " on \"" + Printable(input) + "\": " + problem + "\n";
    return "";
}

// Runs one input through each way of feeding the engine and stops at the first report. The index
// picks variants: an even one inserts text in CheckSubmit and adds the file and nested checks, an
// odd one splits the string and replaces the rest. An input's position is therefore part of the
// case. The inner text serves both as the submitted text and as the nested file.
std::string CheckInput(short h, const reference::Definition& def, const std::string& input,
                       const std::string& inner, size_t index, const std::string& dir)
{
    std::vector<Piece> want = drive::WithCTexts(reference::Scan(def, input));
    std::string problem;

    if (input.find('\0') == std::string::npos) {
        // String stream; odd-numbered inputs arrive in up to three pieces
        // appended before the first scan.
        std::vector<std::string> parts{input};
        if (index % 2 == 1 && input.size() >= 3) {
            // For 7 bytes a is 2 and b is 4, which gives pieces of 2, 2 and 3 bytes. The minimum
            // of 3 bytes keeps each piece from being empty.
            size_t a = input.size() / 3, b = 2 * input.size() / 3;
            parts = {input.substr(0, a), input.substr(a, b - a), input.substr(b)};
        }
        short s = LexInputString(h, parts[0].c_str());
        if (s < 1)
            return "LexInputString failed, lexerror " + std::to_string(lexerror) + "\n";
        // Mode 0 appends. All pieces must be in before Pull starts scanning, because a stream that
        // has met the end of its string stays there.
        for (size_t k = 1; k < parts.size(); ++k)
            LexSubmitString(s, parts[k].c_str(), 0);
        std::vector<Piece> got = drive::Pull(s, input.size(), &want, &problem);
        LexCloseStream(s);
        if (got != want)
            return Disagreement("string stream", input, want, got);
        if (!problem.empty())
            return "string stream on \"" + Printable(input) + "\": " + problem + "\n";
        if (std::string r = CheckSubmit(h, def, input, inner, 1 + index % 2); !r.empty())
            return r;
    }

    // The feed gets the input by address, so the string has to live until the stream is closed.
    // Its length comes with it, so inputs with NULs take this route too.
    short f = drive::OpenFeed(h, &input);
    if (f < 1)
        return "LexInputFunction failed, lexerror " + std::to_string(lexerror) + "\n";
    std::vector<Piece> got = drive::Pull(f, input.size(), nullptr, &problem);
    LexCloseStream(f);
    if (got != want)
        return Disagreement("function stream", input, want, got);

    // File streams read the same bytes through their own buffer; every
    // other input also arrives from a file.
    if (index % 2 == 0) {
        std::string path = dir + "/input.txt";
        WriteBytes(path, input);
        short fs = LexInputFile(h, path.c_str());
        if (fs < 1)
            return "LexInputFile failed, lexerror " + std::to_string(lexerror) + "\n";
        got = drive::Pull(fs, input.size(), &want, &problem);
        LexCloseStream(fs);
        if (got != want)
            return Disagreement("file stream", input, want, got);
        if (!problem.empty())
            return "file stream on \"" + Printable(input) + "\": " + problem + "\n";
        if (std::string r = CheckNested(h, def, input, inner, dir); !r.empty())
            return r;
    }

    short b = LexInputByCall(h);
    if (b < 1)
        return "LexInputByCall failed, lexerror " + std::to_string(lexerror) + "\n";
    std::vector<Piece> pushed = drive::Push(b, input);
    LexCloseStream(b);
    // In push mode the pieces are compared with a list derived from want, not with want itself.
    std::vector<Piece> push_want = drive::PushExpectation(want);
    if (pushed != push_want)
        return Disagreement("push mode", input, push_want, pushed);
    return "";
}

// The loaded object's texts, as the line information shows them: entry k
// is the text of the section's k-th token.
std::string CheckTexts(short h, size_t count)
{
    // Line information is asked of a stream, so an empty one is opened just for that; no token is
    // read from it.
    short s = LexInputString(h, "");
    LEXLINEINFO* info = s > 0 ? LexLineInfo(s) : nullptr;
    std::string report;
    if (!info || !info->TextTab) {
        report = "loaded object without its texts\n";
    } else {
        // Entries count from 0 and the written texts from 1: entry 0 must be "x1", the text
        // TokenLine puts on the first token line. The loop ends at the first wrong entry.
        for (size_t k = 0; k < count && report.empty(); ++k)
            if (std::string(info->TextTab[k]) != "x" + std::to_string(k + 1))
                report = "text " + std::to_string(k) + " is \"" + Printable(info->TextTab[k]) + "\"\n";
    }
    LexCloseStream(s);
    return report;
}

// Messages the generator must print for the faults the reference refuses.
bool MessageKnown(const std::string& m)
{
    // The comparison is exact, so both spellings of the end-of-line message are needed. For any
    // other refusal without a place, Check asks for the exit status alone.
    return m == "unmatched '('" || m == "unexpcted EOL" || m == "unexpected EOL" ||
           m == "Invalid control char value";
}

// Names count from 1 while k counts from 0. Read takes the length of this line minus the
// definition as the column offset, so DefinitionText and Read must both build the line here.
std::string DefineLine(const Case& c, size_t k)
{
    return "%DEFINE N" + std::to_string(k + 1) + " " + c.defines[k];
}

// With texts the first line is "T1 x1 a*" for the expression "a*", without them "T1 a*". The
// expression stays last, which is what lets Read find its column from the line's length.
std::string TokenLine(const Case& c, size_t k)
{
    return "T" + std::to_string(k + 1) + (c.texts ? " x" + std::to_string(k + 1) : "") + " " +
           c.expressions[k];
}

// What the reference makes of the tested section: its tokens, or the first
// refusal with the place the generator must name for it.
struct Reading {
    reference::Definition def;
    // Empty means that the reference accepts the section.
    std::string refused;
    std::string located;  // "def.lex:LINE:COLUMN: error: MESSAGE" in the extended dialects
};

// Parses in the order of the file, definitions and then tokens, and stops at the first refusal, so
// that the place expected of the generator is that of the earliest fault.
Reading Read(const Case& c)
{
    Reading r;
    r.def.case_sensitive = c.case_sensitive;
    reference::Dialect dialect;
    dialect.extended = c.dialect != Case::Classic;
    dialect.utf8 = c.dialect == Case::Utf8;
    dialect.fold = c.fold;
    // The line number of the first %DEFINE line: what DefinitionText writes before it.
    std::string text = DefinitionText(c);
    std::string first = c.defines.empty() ? TokenLine(c, 0) : DefineLine(c, 0);
    // Counts the newlines before the first tested line. With two option lines ahead of it the
    // result is 3. If there are no definitions the first token line is looked up, so a case needs
    // at least one expression.
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(text.find(first + "\n")), '\n'));
    // error_at counts from 0 within the expression and columns count from 1 within the line. For
    // "%DEFINE N1 (a" the lead is 11, so an error_at of 2 gives column 14. The line number is read
    // by reference and moves on with both loops.
    auto refuse = [&](const reference::Parsed& p, size_t lead) {
        r.refused = p.error;
        // Two messages carry no place in the reference.
        if (dialect.extended && p.error != "Invalid control char value" && p.error != "escape value above 255")
            r.located = "def.lex:" + std::to_string(line) + ":" + std::to_string(lead + 1 + p.error_at) +
                        ": error: " + p.error;
    };
    reference::Names names;
    for (size_t k = 0; k < c.defines.size() && r.refused.empty(); ++k, ++line) {
        std::string body = reference::ExpressionOfLine(c.defines[k]);
        // names holds only the definitions parsed so far, so N2 can refer to N1 but not to itself
        // or to a later one.
        reference::Parsed p = reference::ParseDefinition(body, dialect, names);
        if (!p.ok)
            refuse(p, DefineLine(c, k).size() - c.defines[k].size());
        names["N" + std::to_string(k + 1)] = p.expr.root;
    }
    for (size_t k = 0; k < c.expressions.size() && r.refused.empty(); ++k, ++line) {
        reference::Parsed p = reference::Parse(reference::ExpressionOfLine(c.expressions[k]), dialect, names);
        if (!p.ok)
            refuse(p, TokenLine(c, k).size() - c.expressions[k].size());
        // Numbers run on from the earlier section: with base 10 and two earlier tokens, the first
        // tested token is 12.
        r.def.tokens.push_back({c.base + c.earlier_tokens + static_cast<int>(k), p.expr});
    }
    return r;
}

}  // namespace

// Check returns this for a case that can be neither confirmed nor blamed. It is not empty, so a
// caller that looks for failures has to compare with it, as Shrink does.
const char* const kTooLarge = "table too large for its format";

// The order of the lines matters: Read derives line numbers from this text. The case rule and the
// base come before the earlier section, while the text, dialect and fold options come after it, so
// the earlier tokens are written ahead of any dialect switch.
std::string DefinitionText(const Case& c)
{
    std::string text;
    if (c.case_sensitive)
        text += "%OPTION C Y\n";
    // A base meant for the command line is left out here, since Check passes it as -B.
    if (c.base != 1 && !c.base_on_command_line)
        text += "%TOKENSTART " + std::to_string(c.base) + "\n";
    for (int k = 0; k < c.earlier_tokens; ++k)
        text += "E" + std::to_string(k + 1) + " E" + std::to_string(k + 1) + "\n";
    if (c.earlier_tokens > 0)
        text += std::string("%START ") + kPrefix + "\n";
    if (c.texts)
        text += "%OPTION T Y\n";
    if (c.dialect == Case::Extended)
        text += "%OPTION X Y\n";
    if (c.dialect == Case::Utf8)
        text += "%OPTION U Y\n";
    if (c.fold)
        text += "%OPTION I Y\n";
    for (size_t k = 0; k < c.defines.size(); ++k)
        text += DefineLine(c, k) + "\n";
    for (size_t k = 0; k < c.expressions.size(); ++k)
        text += TokenLine(c, k) + "\n";
    return text;
}

// All choices come from rng, so the same generator state yields the same case. The order of the
// draws is part of that: a draw added or moved changes every case a given seed produces after it.
Case RandomCase(std::mt19937_64& rng)
{
    Case c;
    c.case_sensitive = Pick(rng, 2) == 0;
    if (Pick(rng, 5) == 0) {
        c.base = 2 + Pick(rng, 500);
        c.base_on_command_line = Pick(rng, 2) == 0;
    }
    // Two cases in five use the extended dialect, half of them in UTF-8 mode.
    int dialect = Pick(rng, 5);
    c.dialect = dialect == 0 ? Case::Extended : dialect == 1 ? Case::Utf8 : Case::Classic;
    bool utf8 = c.dialect == Case::Utf8;
    c.fold = Pick(rng, 6) == 0;
    if (c.dialect != Case::Classic) {
        int defines = Pick(rng, 3);
        // Passing k as the number of names lets a definition refer only to those before it. Raw
        // strings may still hold {N1} with nothing defined, which leads to the refusals.
        for (int k = 0; k < defines; ++k)
            c.defines.push_back(Pick(rng, 10) == 0 ? RawExtended(rng, utf8) : ExtendedExpression(rng, 1, utf8, k));
    }
    int tokens = 1 + Pick(rng, 4);
    for (int k = 0; k < tokens; ++k) {
        std::string e;
        if (c.dialect != Case::Classic) {
            e = Pick(rng, 6) == 0 ? RawExtended(rng, utf8)
                                  : ExtendedExpression(rng, 0, utf8, static_cast<int>(c.defines.size()));
            // The leading "$" is added to raw strings of the extended dialects as well, whereas a
            // trailing one is added only to well-formed classic expressions.
            if (Pick(rng, 7) == 0)
                e = "$" + e;
        } else if (Pick(rng, 6) == 0) {
            e = RawExpression(rng);
        } else {
            e = RandomExpression(rng, 0);
            if (Pick(rng, 7) == 0)
                e = "$" + e;
            if (Pick(rng, 7) == 0)
                e += "$";
        }
        c.expressions.push_back(e);
    }
    if (Pick(rng, 5) == 0)
        c.earlier_tokens = 1 + Pick(rng, 3);
    c.loadable = Pick(rng, 2) == 0;
    // Texts are asked for only with a loadable object, as CheckTexts reads them from there.
    c.texts = c.loadable && Pick(rng, 3) == 0;
    int inputs = 2 + Pick(rng, 4);
    // Outside UTF-8 mode the last input may hold NUL and FF. In UTF-8 mode the even positions use
    // Utf8Input, so this applies only when the last position is odd.
    for (int k = 0; k < inputs; ++k)
        c.inputs.push_back(utf8 && k % 2 == 0 ? Utf8Input(rng) : RandomInput(rng, k == inputs - 1));
    if (Pick(rng, 10) == 0)
        c.inputs.push_back(LongInput(rng));
    return c;
}

// Returns an empty string on agreement, kTooLarge for a table that does not fit, and otherwise a
// report. The reference reads the case first, because its verdict decides whether the generator
// has to succeed or to refuse.
std::string Check(const Case& c, const std::string& dir)
{
    const Reading reading = Read(c);
    const reference::Definition& def = reading.def;
    const std::string& refused = reading.refused;

    {
        // The block closes the file, and so flushes it, before the generator's process opens it.
        std::ofstream f(dir + "/def.lex", std::ios::binary | std::ios::trunc);
        f << DefinitionText(c);
    }
    // Results of an earlier case in the same directory would hide a run that wrote nothing. A file
    // that is not there is no error here.
    for (const char* out : {"Pdef.h", "Ptab.h", "P.LLT"})
        unlink((dir + "/" + out).c_str());
    std::vector<std::string> args{"def.lex", c.earlier_tokens > 0 ? kEarlierPrefix : kPrefix};
    if (c.loadable)
        args.push_back("-L");
    if (c.base_on_command_line)
        args.push_back("-B" + std::to_string(c.base));
    std::string err;
    int status = RunScanforge(dir, args, &err);

    if (!refused.empty()) {
        // A refusal has to be exit 2 exactly, so a crash on a bad definition is reported even
        // though the definition was bound to fail.
        if (status != 2)
            return "scanforge exit " + std::to_string(status) + ", reference refuses (" + refused +
                   "): expected exit 2\n" + err;
        // The newline in the search pins the end of the message, so a longer message with the same
        // beginning does not pass.
        if (!reading.located.empty() && err.find(reading.located + "\n") == std::string::npos)
            return "scanforge refused without \"" + reading.located + "\":\n" + err;
        if (MessageKnown(refused) && err.find(refused + "\n") == std::string::npos)
            return "scanforge refused without \"" + refused + "\":\n" + err;
        return "";
    }
    // Reached only when the reference accepts the section, so this is a limit of the table format
    // and not a disagreement about syntax.
    if (status == 2 && err.find("too large") != std::string::npos)
        return kTooLarge;
    if (status != 0)
        return "scanforge exit " + std::to_string(status) + " on a valid definition:\n" + err;

    // Declared outside the branch so that it outlives the handle made from its object; the
    // case-rule check below copies the same object.
    StaticTable table;
    short h;
    if (c.loadable) {
        h = LexLoadObject((dir + "/" + kPrefix + ".LLT").c_str());
        if (h < 1)
            return "LexLoadObject failed, lexerror " + std::to_string(lexerror) + "\n";
    } else {
        std::string unreadable;
        if (!ReadStaticTable(dir, kPrefix, &table, &unreadable))
            return "the generated table cannot be read back: " + unreadable + "\n";
        h = LexSetObject(&table.object);
        if (h < 1)
            return "LexSetObject failed, lexerror " + std::to_string(lexerror) + "\n";
    }
    std::string report;
    if (c.texts)
        report = CheckTexts(h, c.expressions.size());
    // The second text is the next input, wrapping round: with three inputs, number 2 is paired
    // with number 0. A single input is paired with itself.
    for (size_t k = 0; k < c.inputs.size() && report.empty(); ++k)
        report = CheckInput(h, def, c.inputs[k], c.inputs[(k + 1) % c.inputs.size()], k, dir);
    if (!c.loadable) {
        // The static table's object again, with the other case rule.
        LEXOBJECT other = table.object;
        // The flag is flipped in a copy, so the object behind h keeps its own rule while both
        // handles are in use.
        other.CaseSensitive = !other.CaseSensitive;
        short o = LexSetObject(&other);
        for (size_t k = 0; k < c.inputs.size() && report.empty(); ++k)
            report = CheckSwitch(h, o, def, c.inputs[k]);
        LexFreeObject(o);
    }
    LexFreeObject(h);
    return report;
}

// Expects a case that already fails. It tries one removal at a time, keeps it if the case still
// fails, and repeats until a whole round changes nothing. Each kept step deletes something or
// resets a setting, so the rounds come to an end. Each trial is a full Check with its own
// generator run.
Case Shrink(Case c, const std::string& dir)
{
    auto fails = [&](const Case& t) {
        std::string r = Check(t, dir);
        // Any disagreement counts, so the shrunk case may fail in another way than the one it
        // started from.
        return !r.empty() && r != kTooLarge;
    };
    bool progress = true;
    while (progress) {
        progress = false;
        // One input and one expression are kept, as Check pairs inputs by their count and Read
        // needs a first line. Removing an input shifts the later ones, which changes their
        // variants in CheckInput; the trial covers that, since it runs the whole case again.
        for (size_t k = 0; k < c.inputs.size() && c.inputs.size() > 1; ++k) {
            Case t = c;
            t.inputs.erase(t.inputs.begin() + static_cast<long>(k));
            if (fails(t)) {
                c = t;
                progress = true;
                // The next input has moved into place k, so the index steps back to meet it. At 0
                // the unsigned value wraps round and the loop's increment brings it back to 0.
                --k;
            }
        }
        // The remaining tokens are numbered anew, and Read computes the expected numbers from the
        // shorter list.
        for (size_t k = 0; k < c.expressions.size() && c.expressions.size() > 1; ++k) {
            Case t = c;
            t.expressions.erase(t.expressions.begin() + static_cast<long>(k));
            if (fails(t)) {
                c = t;
                progress = true;
                --k;
            }
        }
        for (size_t k = 0; k < c.expressions.size(); ++k)
            for (size_t i = 0; i < c.expressions[k].size(); ++i) {
                Case t = c;
                // Removal goes byte by byte, so a multi-byte character can be left in part and an
                // expression can become empty. Both are kept if the case still fails.
                t.expressions[k].erase(i, 1);
                if (fails(t)) {
                    c = t;
                    progress = true;
                    --i;
                }
            }
        for (size_t k = 0; k < c.inputs.size(); ++k)
            for (size_t i = 0; i < c.inputs[k].size(); ++i) {
                Case t = c;
                t.inputs[k].erase(i, 1);
                if (fails(t)) {
                    c = t;
                    progress = true;
                    --i;
                }
            }
        // Going from the back needs no index correction. Removing a definition renames those after
        // it, so N2 becomes N1, while references in the expressions stay as written; the trial
        // decides whether that still fails.
        for (size_t k = c.defines.size(); k-- > 0;) {
            Case t = c;
            t.defines.erase(t.defines.begin() + static_cast<long>(k));
            if (fails(t)) {
                c = t;
                progress = true;
            }
        }
        if (c.earlier_tokens > 0) {
            Case t = c;
            t.earlier_tokens = 0;
            if (fails(t)) {
                c = t;
                progress = true;
            }
        }
        if (c.fold) {
            Case t = c;
            t.fold = false;
            if (fails(t)) {
                c = t;
                progress = true;
            }
        }
        if (c.texts) {
            Case t = c;
            t.texts = false;
            if (fails(t)) {
                c = t;
                progress = true;
            }
        }
        if (c.base != 1) {
            Case t = c;
            t.base = 1;
            // Both fields are reset together; otherwise the default base would still be passed as
            // -B1.
            t.base_on_command_line = false;
            if (fails(t)) {
                c = t;
                progress = true;
            }
        }
    }
    // The case rule, the dialect and the loadable setting are left as they were generated.
    return c;
}

// Gives what is needed to repeat the case by hand. With -L and base 37 on the command line it
// begins "definition file (scanforge -L -B37):"; a base written in the file shows up in the
// definition text instead.
std::string Show(const Case& c)
{
    std::string s = "definition file";
    if (c.base_on_command_line || c.loadable)
        s += std::string(" (scanforge") + (c.loadable ? " -L" : "") +
             (c.base_on_command_line ? " -B" + std::to_string(c.base) : "") + ")";
    s += ":\n" + DefinitionText(c) + "inputs:\n";
    for (const std::string& in : c.inputs)
        s += "  \"" + Printable(in) + "\"\n";
    return s;
}

}  // namespace differential
