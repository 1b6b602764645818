// The token definitions header <prefix>def.h: one macro per token of the
// section, then the token range. On the way it fills the name file (work file
// 4) from which the static table writer names its node rows.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "settings.h"
#include "utility.h"
using namespace korvan;
#include "writers.h"

namespace {

size_t recordSize = 80;

// Every line of the token-name file without its line end, whatever its length;
// a read failure ends the list like the end of the file.
std::vector<std::string> ReadNames(FILE* in)
{
    std::vector<std::string> names;
    char* line = nullptr;
    size_t capacity = 0;
    // getline's buffer goes back even when a growing list throws bad_alloc.
    std::unique_ptr<char*, void (*)(char**)> release(&line, [](char** p) { std::free(*p); });
    ssize_t n;
    while ((n = ::getline(&line, &capacity, in)) > 0) {
        if (line[n - 1] == '\n')
            --n;
        names.emplace_back(line, static_cast<size_t>(n));
    }
    return names;
}

}  // namespace

size_t NameRecordSize() { return recordSize; }

void WriteTokenDefines()
{
    std::string outName = std::string(OutputPrefix) + "def.h";
    WriterFile out(std::fopen(outName.c_str(), "w"));
    int outErrno = errno;
    WriterFile in(std::fopen(workfilename[WF_NAME], "r"));
    if (!in)
        OpenFailure("Can't open infile %s\n", workfilename[WF_NAME]);
    if (!out) {
        errno = outErrno;
        OpenFailure("Can't open outfile %s\n", outName.c_str());
    }
    WriterFile names(std::fopen(workfilename[WF_NAMEFILE], "w"));
    if (!names)
        OpenFailure("Can't open namefile %s\n", workfilename[WF_NAMEFILE]);

    std::vector<std::string> tokens = ReadNames(in.get());
    // Records are 80 bytes unless a longer name needs a wider one.
    recordSize = 80;
    for (const std::string& name : tokens)
        recordSize = std::max(recordSize, name.size() + 1);
    std::vector<char> buffer(recordSize, '\0');
    std::fwrite(buffer.data(), 1, recordSize, names.get());

    WriteGeneratedHeader(out.get());
    int counter = TokenBase - 1;
    for (const std::string& name : tokens) {
        ++counter;
        std::fprintf(out.get(), "#define %-40s %d\n", name.c_str(), counter);
        std::fill(buffer.begin(), buffer.end(), '\0');
        std::copy(name.begin(), name.end(), buffer.begin());
        std::fwrite(buffer.data(), 1, recordSize, names.get());
    }
    WriteTokenRange(out.get());
    CheckWritten(out.get(), "Can't write outfile %s\n", outName.c_str());
    CheckWritten(names.get(), "Can't write namefile %s\n", workfilename[WF_NAMEFILE]);
}
