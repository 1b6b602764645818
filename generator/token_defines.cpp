// The token definitions header <prefix>def.h: one macro per token of the
// section, then the token range. On the way it fills the name file (work file
// 4) from which the static table writer names its node rows. Exposes
// WriteTokenDefines (writers.h).
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "support.h"
#include "workfiles.h"
#include "writers.h"

void WriteTokenDefines(const SectionOptions& options, const std::string& file)
{
    OutputFile out;
    bool opened = out.Open(file, "w");
    int outErrno = errno;
    const char* tokens = options.workfiles[WF_NAME].c_str();
    WriterFile in(std::fopen(tokens, "r"));
    if (!in)
        Fatal(3, errno, "Can't open infile %s\n", tokens);
    if (!opened)
        Fatal(3, outErrno, "Can't open outfile %s\n", file.c_str());
    const char* nameFile = options.workfiles[WF_NAMEFILE].c_str();
    WriterFile names(std::fopen(nameFile, "w"));
    if (!names)
        Fatal(3, errno, "Can't open namefile %s\n", nameFile);

    // Record 0 is empty; record k holds the k-th name. A read failure of the
    // token file ends the list like its end.
    char record[kNameRecordSize] = {};
    std::fwrite(record, 1, sizeof record, names.get());
    WriteGeneratedHeader(out.get());
    int counter = options.tokenBase - 1;
    std::string name;
    std::string line;
    while (ReadWorkLine(in.get(), name)) {
        ++counter;
        // "#define %-40s %d\n", formatted by hand: a definition may have
        // tens of thousands of tokens.
        line.assign("#define ");
        line.append(name);
        if (name.size() < 40)
            line.append(40 - name.size(), ' ');
        line.push_back(' ');
        line.append(std::to_string(counter));
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), out.get());
        std::fill(std::begin(record), std::end(record), '\0');
        name.copy(record, sizeof record - 1);
        std::fwrite(record, 1, sizeof record, names.get());
    }
    WriteTokenRange(out.get(), options);
    out.Finish();
    CheckWritten(names.get(), "Can't write namefile %s\n", nameFile);
}
