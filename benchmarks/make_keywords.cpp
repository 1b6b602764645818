// Writes one large-definition benchmark case into a directory: the definition
// for scanforge (kw.lex), flex (kw.l) and re2c (kw.re), the text to scan
// (input.txt) and the summary every scanner must print for it (expected).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "keywords.h"
#include "peers/tally.h"

namespace {

// Binary mode keeps each newline a single byte, so the byte counts in the summary hold on every
// platform.
bool Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so a full disk shows in the stream state tested next; a test
    // before the close could miss it.
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_keywords: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Rules return the numbers of the scanforge definitions: word i gives i + 1 and newline count + 1,
// or 1 and 2 when the words form one pattern.
std::string FlexDefinition(const std::vector<std::string>& words, bool alternatives)
{
    std::string text = "%option noyywrap nounput noinput never-interactive 8bit\n%%\n";
    if (alternatives) {
        for (std::size_t i = 0; i < words.size(); ++i)
            text += (i ? "|" : "") + words[i];
        // The doubled backslash puts the two characters \n into the file, for flex itself to read
        // as a newline.
        text += "\treturn 1;\n\\n\treturn 2;\n";
    } else {
        for (std::size_t i = 0; i < words.size(); ++i)
            text += words[i] + "\treturn " + std::to_string(i + 1) + ";\n";
        text += "\\n\treturn " + std::to_string(words.size() + 1) + ";\n";
    }
    // flex takes the longest match and, between equals, the earlier rule, so the dot must come
    // last: it gets only a byte that starts no other match, and -2 ends the driver's loop.
    return text + ".\treturn -2;\n%%\n";
}

// The lexing function only; the driver (peers/kw_re2c_main.c) holds the input
// in memory with a terminating NUL as sentinel (re2c refuses its bounds-checked
// end of input together with -b).
std::string Re2cDefinition(const std::vector<std::string>& words, bool alternatives)
{
    std::string text =
        "#include <stddef.h>\n"
        "int KwLex(const char **cursor, const char *limit);\n"
        "int KwLex(const char **cursor, const char *limit)\n{\n"
        "    const char *YYCURSOR = *cursor, *YYMARKER = YYCURSOR;\n"
        "    int token;\n"
        "    /*!re2c\n"
        "        re2c:define:YYCTYPE = \"unsigned char\";\n"
        "        re2c:yyfill:enable = 0;\n";
    if (alternatives) {
        text += "        ";
        for (std::size_t i = 0; i < words.size(); ++i)
            text += (i ? " | \"" : "\"") + words[i] + "\"";
        // Jumping to done stores the advanced cursor, from which the driver works out the token's
        // length.
        text += " { token = 1; goto done; }\n        \"\\n\" { token = 2; goto done; }\n";
    } else {
        for (std::size_t i = 0; i < words.size(); ++i)
            text += "        \"" + words[i] + "\" { token = " + std::to_string(i + 1) + "; goto done; }\n";
        text += "        \"\\n\" { token = " + std::to_string(words.size() + 1) + "; goto done; }\n";
    }
    // These two rules return without moving the caller's cursor, which is enough because the
    // driver stops at any result below 1.
    return text +
           "        \"\\x00\" { return 0; }\n"
           "        * { return -2; }\n"
           "    */\n"
           "done:\n"
           "    (void)YYMARKER;\n"
           "    (void)limit;\n"
           "    *cursor = YYCURSOR;\n"
           "    return token;\n}\n";
}

// The summary of the text scanned as intended: every word its own token.
std::string Expected(const std::vector<std::string>& words, const std::string& text, bool alternatives)
{
    // Cutting at newlines agrees with a longest-match scanner even if one word begins another,
    // since each whole line is itself a word.
    std::unordered_map<std::string, int> token;
    for (std::size_t i = 0; i < words.size(); ++i)
        token[words[i]] = alternatives ? 1 : static_cast<int>(i + 1);
    int newline = alternatives ? 2 : static_cast<int>(words.size() + 1);
    const Options plain = {0, 0, nullptr};
    Tally tally;
    TallyInit(&tally, &plain);
    // Every line must end in a newline, since the next position comes from it: in "ABC\nXYZ\n" the
    // first word is bytes 0 to 2, end is 3 and the next word starts at 4.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        TallyAdd(&tally, token.at(text.substr(at, end - at)), text.data() + at, end - at);
        TallyAdd(&tally, newline, "\n", 1);
        at = end + 1;
    }
    // The longest possible line is 77 characters; its format must stay that of TallyPrint for
    // outputs to compare equal.
    char line[128];
    std::snprintf(line, sizeof line, "tokens %llu bytes %llu hash %016llx\n", tally.tokens, tally.bytes, tally.hash);
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5 || (std::strcmp(argv[1], "keywords") != 0 && std::strcmp(argv[1], "alternatives") != 0)) {
        std::fprintf(stderr, "usage: make_keywords keywords|alternatives COUNT DIRECTORY [TEXTBYTES]\n");
        return 2;
    }
    bool alternatives = std::strcmp(argv[1], "alternatives") == 0;
    std::size_t count = std::strtoul(argv[2], nullptr, 10);
    // The default is 8388608 bytes.
    std::size_t textBytes = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 8u << 20;
    std::string dir = argv[3];
    std::vector<std::string> words = RandomKeywords(count);
    std::string text = KeywordText(words, textBytes);
    // The chain stops at the first failed write, and the summary is computed from the same text
    // that went into input.txt.
    bool ok = Write(dir + "/kw.lex", alternatives ? AlternativeDefinition(words) : KeywordDefinition(words)) &&
              Write(dir + "/kw.l", FlexDefinition(words, alternatives)) &&
              Write(dir + "/kw.re", Re2cDefinition(words, alternatives)) && Write(dir + "/input.txt", text) &&
              Write(dir + "/expected", Expected(words, text, alternatives));
    return ok ? 0 : 1;
}
