// The text table and flags table writers: <prefix>txt.h and <prefix>flg.h,
// built from the token names, texts and flags that the reader left in the
// token files. Exposes WriteTextTable and WriteFlagTable (writers.h).
#include <cerrno>
#include <cstdio>
#include <string>

#include "support.h"
#include "workfiles.h"
#include "writers.h"

namespace {

// The output file and the two token files a side-table writer reads.
struct SideTableFiles {
    OutputFile out;
    WriterFile fields, names;
};

void OpenSideTable(SideTableFiles& files, const SectionOptions& options, const std::string& file, int fieldFile)
{
    files.out.OpenOrFail(file, "w");
    const char* fields = options.workfiles[fieldFile].c_str();
    files.fields.reset(std::fopen(fields, "r"));
    if (!files.fields)
        Fatal(3, errno, "Can't open infile %s\n", fields);
    const char* names = options.workfiles[WF_NAME].c_str();
    files.names.reset(std::fopen(names, "r"));
    if (!files.names)
        Fatal(3, errno, "Can't open textfile %s\n", names);
    WriteGeneratedHeader(files.out.get());
}

// The array names carry at most the first five characters of the prefix.
std::string ShortPrefix(const SectionOptions& options) { return options.identifier.substr(0, 5); }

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

void WriteTextTable(const SectionOptions& options, const std::string& file)
{
    SideTableFiles files;
    OpenSideTable(files, options, file, WF_TEXT);
    std::FILE* out = files.out.get();
    std::fprintf(out, "char *%sTextTab[] = {\n", ShortPrefix(options).c_str());
    std::string text, name;
    for (int t = options.tokenBase; t <= options.tokenMax; ++t) {
        if (!ReadWorkLine(files.fields.get(), text))
            Fatal(3, errno, "Read error on infile(1)\n");
        if (!ReadWorkLine(files.names.get(), name))
            Fatal(3, errno, "Read error on textfile\n");
        std::string quoted = QuoteText(text);
        // The field width 30 - L pads the entry to a common column; a longer
        // text gets L - 30 blanks, as printf treats a negative width.
        int width = 30 - static_cast<int>(quoted.size());
        std::fprintf(out, "\t{\t\"%s\"%*s}", quoted.c_str(), width, "");
        if (t < options.tokenMax)
            std::fputs(",", out);
        std::fprintf(out, "\t\t/* %s \t*/\n", name.c_str());
    }
    std::fputs("};\n", out);
    WriteTokenRange(out, options);
    files.out.Finish();
}

void WriteFlagTable(const SectionOptions& options, const std::string& file)
{
    SideTableFiles files;
    OpenSideTable(files, options, file, WF_FLAG);
    std::FILE* out = files.out.get();
    std::string q = ShortPrefix(options);
    if (options.flagWidth != 0)
        std::fprintf(out, "char %sFlagTab[][%d] = {\n", q.c_str(), options.flagWidth);
    else
        std::fprintf(out, "struct %sstruct %sFlagTab[] = {\n", q.c_str(), q.c_str());
    std::string flags, name;
    for (int t = options.tokenBase; t <= options.tokenMax; ++t) {
        if (!ReadWorkLine(files.fields.get(), flags))
            Fatal(3, errno, "Read error on infile(2) at %d of %d\n", t, options.tokenMax);
        if (!ReadWorkLine(files.names.get(), name))
            Fatal(3, errno, "Read error on textfile\n");
        std::fprintf(out, "\t{\t%s", flags.c_str());
        std::fputs("\t}", out);
        if (t < options.tokenMax)
            std::fputs(",", out);
        std::fprintf(out, "\t\t/* %s", name.c_str());
        std::fputs("\t */ \n", out);
    }
    std::fputs("};\n", out);
    WriteTokenRange(out, options);
    files.out.Finish();
}
