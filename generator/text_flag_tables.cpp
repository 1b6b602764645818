// The text table and flags table writers: <prefix>txt.h and <prefix>flg.h,
// built from the token names, texts and flags that the reader left in work
// files 0, 1 and 2. Exposes WriteTextTable and WriteFlagTable (writers.h).
#include <cerrno>
#include <cstdio>
#include <string>

#include "settings.h"
#include "utility.h"
using namespace korvan;
#include "writers.h"

namespace {

// Lines of the work files are read with an 80-byte buffer (at most 79
// characters, the newline included), as the reader's field limit assumes.
constexpr int kLineBuffer = 80;

// The array names carry at most the first five characters of the prefix.
std::string ShortPrefix()
{
    return std::string(PrefixBaseName()).substr(0, 5);
}

// Reads the next line of a work file without its trailing newline; false at
// the end of the file or on a read error.
bool ReadLine(FILE* f, std::string& line)
{
    char buffer[kLineBuffer];
    if (!std::fgets(buffer, sizeof buffer, f))
        return false;
    line = buffer;
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return true;
}

// The output file and the two work files a side-table writer reads.
struct SideTableFiles {
    std::string outName;
    WriterFile out, fields, names;
};

SideTableFiles OpenSideTable(const char* suffix, int fieldFile)
{
    SideTableFiles files;
    files.outName = std::string(OutputPrefix) + suffix;
    files.out.reset(std::fopen(files.outName.c_str(), "w"));
    if (!files.out)
        OpenFailure("Can't open outfile %s\n", files.outName.c_str());
    files.fields.reset(std::fopen(workfilename[fieldFile], "r"));
    if (!files.fields)
        OpenFailure("Can't open infile %s\n", workfilename[fieldFile]);
    files.names.reset(std::fopen(workfilename[WF_NAME], "r"));
    if (!files.names)
        OpenFailure("Can't open textfile %s\n", workfilename[WF_NAME]);
    WriteGeneratedHeader(files.out.get());
    return files;
}

// The text as the body of a C string literal that yields it: every backslash
// doubled and every double quote escaped, so the literal neither changes the
// text nor ends early.
std::string QuoteText(const std::string& text)
{
    std::string quoted;
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted;
}

}  // namespace

void FlagReadFailure(int t)
{
    int err = errno;
    char message[64];
    std::snprintf(message, sizeof message, "Read error on infile(2) at %d of %d\n", t, TokenMax);
    errno = err;
    ReadFailure(message);
}

void WriteTextTable()
{
    std::string q = ShortPrefix();
    SideTableFiles files = OpenSideTable("txt.h", WF_TEXT);
    FILE* out = files.out.get();
    std::fprintf(out, "char *%sTextTab[] = {\n", q.c_str());
    std::string text, name;
    for (int t = TokenBase; t <= TokenMax; ++t) {
        if (!ReadLine(files.fields.get(), text))
            ReadFailure("Read error on infile(1)\n");
        if (!ReadLine(files.names.get(), name))
            ReadFailure("Read error on textfile\n");
        std::string quoted = QuoteText(text);
        // The field width 30 - L pads the entry to a common column; a longer
        // text gets L - 30 blanks, as printf treats a negative width.
        int width = 30 - static_cast<int>(quoted.size());
        std::fprintf(out, "\t{\t\"%s\"%*s}", quoted.c_str(), width, "");
        if (t < TokenMax)
            std::fputs(",", out);
        std::fprintf(out, "\t\t/* %s \t*/\n", name.c_str());
    }
    std::fputs("};\n", out);
    WriteTokenRange(out);
    CheckWritten(out, "Can't write outfile %s\n", files.outName.c_str());
}

void WriteFlagTable()
{
    std::string q = ShortPrefix();
    SideTableFiles files = OpenSideTable("flg.h", WF_FLAG);
    FILE* out = files.out.get();
    if (FlagStructWidth != 0)
        std::fprintf(out, "char %sFlagTab[][%d] = {\n", q.c_str(), FlagStructWidth);
    else
        std::fprintf(out, "struct %sstruct %sFlagTab[] = {\n", q.c_str(), q.c_str());
    std::string flags, name;
    for (int t = TokenBase; t <= TokenMax; ++t) {
        if (!ReadLine(files.fields.get(), flags))
            FlagReadFailure(t);
        if (!ReadLine(files.names.get(), name))
            ReadFailure("Read error on textfile\n");
        std::fprintf(out, "\t{\t%s", flags.c_str());
        std::fputs("\t}", out);
        if (t < TokenMax)
            std::fputs(",", out);
        std::fprintf(out, "\t\t/* %s", name.c_str());
        std::fputs("\t */ \n", out);
    }
    std::fputs("};\n", out);
    WriteTokenRange(out);
    CheckWritten(out, "Can't write outfile %s\n", files.outName.c_str());
}
