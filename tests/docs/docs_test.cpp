// The documentation says the truth: each example of the definition-language
// guide gives the tokens (or the error) the guide shows, the manual pages
// render without a groff warning, and korvan(3) documents every call that
// KORVAN.H declares.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KORVAN.H"
#include "run.h"

namespace {

// One checked example of the guide: a ```lex block and the ```tokens or
// ```error block that follows it.
struct Example {
    int line = 0;  // of the ```lex fence in the guide
    std::string definition;
    // Stays empty until a result block is attached, which is how the test detects a ```lex block
    // without one.
    std::string kind;  // "tokens" or "error"
    // Lines as written in the guide: for "error" the start of the generator's error output, for
    // "tokens" one input per line followed by its tokens.
    std::vector<std::string> expected;
};

// Walks the guide line by line with `fence` as the state: a fence line opens a block when none is
// open and otherwise closes the current one. A block still open at the end of the text is dropped.
std::vector<Example> GuideExamples(const std::string& text)
{
    std::vector<Example> examples;
    std::istringstream in(text);
    std::string line, block;
    std::string fence;  // language of the open block; empty outside one
    int number = 0, start = 0;
    std::vector<std::string> body;
    while (std::getline(in, line)) {
        ++number;
        // Only a fence at the very start of a line counts; an indented one is ordinary text.
        if (line.rfind("```", 0) != 0) {
            if (!fence.empty())
                body.push_back(line);
            continue;
        }
        if (fence.empty()) {
            // A bare fence gets the name "text", since an empty name would mean that no block is
            // open and the closing fence would open another.
            fence = line.size() > 3 ? line.substr(3) : "text";
            start = number;
            body.clear();
            continue;
        }
        if (fence == "lex") {
            Example e;
            e.line = start;
            for (const auto& l : body)
                e.definition += l + "\n";
            examples.push_back(e);
        } else if ((fence == "tokens" || fence == "error") && !examples.empty() &&
                   examples.back().kind.empty()) {
            // The result goes to the latest example, and only if it has none yet. Blocks in other
            // languages may stand between the two.
            examples.back().kind = fence;
            examples.back().expected = body;
        }
        fence.clear();
    }
    return examples;
}

// A line of a ```tokens block: bare words and C-escaped quoted strings.
std::vector<std::string> Words(const std::string& line)
{
    // A quoted word keeps its opening quote as a marker, without the closing one: "ab" is stored
    // as a quote followed by ab. Callers test that first character and remove it with substr(1).
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        std::string w;
        if (line[i] == '"') {
            w = "\"";
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    char c = line[++i];
                    if (c >= '0' && c <= '7') {  // octal, up to three digits
                        // For \101 the code runs 1, 8, 65, giving 'A'.
                        int code = 0;
                        for (int n = 0; n < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7'; ++n)
                            code = code * 8 + (line[i++] - '0');
                        // The digit loop stops one past the last digit, and the enclosing loop
                        // will step forward again; without this the next character would be lost.
                        --i;
                        w += static_cast<char>(code);
                    } else {
                        // Any other escaped character stands for itself, which covers \" and \\.
                        w += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
                    }
                } else {
                    w += line[i];
                }
            }
            // Steps over the closing quote. If the quote was never closed, the index passes the
            // end and the outer loop stops.
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

// Both sides of the comparison go through this function, so they agree on one spelling of each
// byte. The loop variable is unsigned so that bytes above 126 reach the octal branch with values
// up to 255.
std::string Quoted(const std::string& s)
{
    std::string q = "\"";
    for (unsigned char c : s) {
        if (c == '\n' || c == '\t' || c == '\r' || c == '"' || c == '\\') {
            q += '\\';
            q += c == '\n' ? 'n' : c == '\t' ? 't' : c == '\r' ? 'r' : static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            char octal[8];
            // Always three digits, so a digit that follows is not absorbed: byte 1 and then '2'
            // gives \0012.
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            q += octal;
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + "\"";
}

// Every token of `input` as NAME "text"; a position where no token matches
// is ? and the character stepped over.
std::string Scan(short object, const std::string& input, const std::map<int, std::string>& names)
{
    std::string shown;
    short s = LexInputString(object, input.c_str());
    if (s < 0)
        return "(no stream)";
    for (short t = ThisToken(s);; t = AdvanceToken(s)) {
        if (t == -1)
            break;
        if (!shown.empty())
            shown += " ";
        if (t == 0) {
            shown += "? " + Quoted(std::string(1, static_cast<char>(ThisChar(s))));
            AdvanceChar(s);
            continue;
        }
        // -1 was handled above, so what is left here is a failure. It is put into the result,
        // where it shows up in the comparison.
        if (t < 0) {
            shown += "(error " + std::to_string(lexerror) + ")";
            break;
        }
        auto name = names.find(t);
        // A token number without a #define is shown as the number itself.
        shown += (name == names.end() ? std::to_string(t) : name->second) + " " + Quoted(ThisTokenText(s));
    }
    LexCloseStream(s);
    return shown;
}

// Builds the same form as Scan from a guide line: word 0 is the input, then names and quoted texts
// alternate. Re-quoting the decoded text makes \11 and \t in the guide equal. A line with only an
// input gives an empty string, meaning no tokens.
std::string Expected(const std::vector<std::string>& words)
{
    std::string shown;
    for (size_t i = 1; i + 1 < words.size(); i += 2)
        shown += (i > 1 ? " " : "") + words[i] + " " + Quoted(words[i + 1].substr(1));
    return shown;
}

TEST(Guide, EveryExampleGivesWhatTheGuideShows)
{
    std::vector<Example> examples = GuideExamples(ReadFile(DOCS_DIR "/definition-language.md"));
    // With no examples found the loop below would pass without checking anything.
    ASSERT_FALSE(examples.empty());
    for (const Example& e : examples) {
        SCOPED_TRACE("example at line " + std::to_string(e.line) + " of definition-language.md:\n" + e.definition);
        ASSERT_FALSE(e.kind.empty()) << "a ```lex block needs a ```tokens or ```error block after it";
        // A fresh directory for each example, so a header or table left by an earlier one can't be
        // taken for this one's output.
        TempDir dir;
        WriteFile(dir / "example.lex", e.definition);
        RunOptions options;
        // The definition is passed by a relative name, and the results are read back from this
        // same directory.
        options.cwd = dir.path();
        options.env["TMP"] = dir.path();
        RunResult r = RunProgram(SCANFORGE_PATH, {"-N", "-L", "example.lex", "EX"}, options);
        if (e.kind == "error") {
            EXPECT_EQ(r.status, 2);
            std::string message;
            for (const auto& l : e.expected)
                message += l + "\n";
            // Compared as a prefix, so the generator may print more after the lines shown. If it
            // printed less, substr returns what there is and the comparison fails.
            EXPECT_EQ(r.err.substr(0, message.size()), message);
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        std::map<int, std::string> names;
        std::istringstream defs(ReadFile(dir / "EXdef.h"));
        std::string directive, name;
        int number;
        // Lines that don't have a directive, a name and a number, such as an include guard, fail
        // the extraction and are passed over.
        for (std::string l; std::getline(defs, l);)
            if (std::istringstream(l) >> directive >> name >> number && directive == "#define")
                names.emplace(number, name);  // the token, not TK_..._MAX_TOKEN after it
        short object = LexLoadObject((dir / "EX.LLT").c_str());
        ASSERT_GT(object, 0) << "lexerror " << lexerror;
        for (const auto& l : e.expected) {
            std::vector<std::string> words = Words(l);
            if (words.empty())
                continue;
            // Checked before substr(1) below, which would otherwise cut a real character from an
            // unquoted word.
            ASSERT_EQ(words[0][0], '"') << "a ```tokens line starts with the quoted input: " << l;
            EXPECT_EQ(Scan(object, words[0].substr(1), names), Expected(words)) << "input " << words[0].substr(1);
        }
        LexFreeObject(object);
    }
}

TEST(ManualPages, RenderWithoutWarnings)
{
    ASSERT_TRUE(std::filesystem::exists(GROFF_PATH)) << "groff not found (tools/setup.sh installs it)";
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DOCS_DIR "/man")) {
        ++pages;
        // -ww turns on all warnings and -z suppresses the formatted page, so the error output is
        // what matters.
        RunResult r = RunProgram(GROFF_PATH, {"-man", "-Tutf8", "-ww", "-z", "-rLL=78n", entry.path().string()});
        EXPECT_EQ(r.status, 0) << entry.path();
        // Checked apart from the status because groff can warn and still exit with 0.
        EXPECT_EQ(r.err, "") << entry.path();
    }
    // An empty or nearly empty directory would otherwise pass the loop unnoticed.
    EXPECT_GE(pages, 2);
}

// Each function KORVAN.H declares is in korvan(3) twice: in the synopsis and
// as the heading of its own entry, both .BI lines with its name and "(".
TEST(ManualPages, EngineManualNamesEveryCall)
{
    const std::string header = ReadFile(KORVAN_H_PATH);
    const std::string page = ReadFile(DOCS_DIR "/man/korvan.3");
    // Matches at the start of a line a return type, optional stars, then the name before "(",
    // which is captured: "short LexSetObject(" gives LexSetObject. Indented lines and preprocessor
    // lines don't match.
    const std::regex declaration(R"(^[A-Za-z_][A-Za-z0-9_ ]*?\**\s*\b([A-Za-z_][A-Za-z0-9_]*)\()",
                                 std::regex::multiline);
    int calls = 0;
    for (std::sregex_iterator m(header.begin(), header.end(), declaration), end; m != end; ++m) {
        const std::string name = (*m)[1];
        ++calls;
        int entries = 0;
        std::istringstream lines(page);
        // The word boundary and the "(" pin the whole name, so ThisTokenText( is not counted for
        // ThisToken. A line counts once however often it has the name.
        for (std::string l; std::getline(lines, l);)
            if (l.rfind(".BI ", 0) == 0 && std::regex_search(l, std::regex("\\b" + name + "\\(")))
                ++entries;
        EXPECT_EQ(entries, 2) << name << " is declared in KORVAN.H; korvan.3 needs it in the synopsis and in an entry of its own";
    }
    EXPECT_GE(calls, 20);  // the declarations were found at all
}

}  // namespace
