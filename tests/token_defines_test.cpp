// The token definitions writer in-process: the header it writes and the name
// file the static table writer reads.
#include <gtest/gtest.h>

#include <string>

#include "raised.h"
#include "run.h"
#include "options.h"
#include "settings.h"
#include "workfiles.h"
#include "utility.h"
using namespace korvan;
#include "writers.h"

namespace {

// The writer on the settings as they stand, as a section end runs it.
void Defines()
{
    SectionOptions options = FreezeOptions();
    WriteTokenDefines(options, options.prefix + "def.h");
}

// Points the writer's inputs into `dir`, runs it under a handler frame and
// returns the error code it raised (0 when it finished).
int WriteDefines(const TempDir& dir, const std::string& names, short base, short max)
{
    WriteFile(dir / "t_w_f_0.dat", names);
    static std::string nameFile, tokenFile, prefix;
    tokenFile = dir / "t_w_f_0.dat";
    nameFile = dir / "t_w_f_4.dat";
    prefix = dir / "P";
    workfilename[WF_NAME] = tokenFile.data();
    workfilename[WF_NAMEFILE] = nameFile.data();
    OutputPrefix = prefix.data();
    TokenBase = base;
    TokenMax = max;
    int code = RaisedCode(Defines);
    workfilename[WF_NAME] = workfilename[WF_NAMEFILE] = nullptr;
    OutputPrefix = nullptr;
    return code;
}

std::string Record(const std::string& text) { return text + std::string(80 - text.size(), '\0'); }

TEST(WriteTokenDefines, NameFileHoldsOneRecordPerTokenAfterAnEmptyOne)
{
    TempDir dir;
    ASSERT_EQ(WriteDefines(dir, "ALPHA\nB\n", 100, 101), 0);
    std::string names = ReadFile(dir / "t_w_f_4.dat");
    EXPECT_EQ(names, Record("") + Record("ALPHA") + Record("B"));
    EXPECT_EQ(names.substr(160, 2), std::string("B\0", 2));  // token 101
    std::string def = ReadFile(dir / "Pdef.h");
    EXPECT_NE(def.find("#define ALPHA                                    100\n"
                       "#define B                                        101\n\n"
                       "#if !defined(TK_P_START_TOKEN)"),
              std::string::npos);
}

// When neither the token names nor the output can be opened, only the
// token names are reported.
TEST(WriteTokenDefines, MissingNameListIsReportedFirst)
{
    TempDir dir;
    static std::string missing, prefix;
    missing = dir / "none/t_w_f_0.dat";
    prefix = dir / "none/P";
    workfilename[WF_NAME] = missing.data();
    OutputPrefix = prefix.data();
    testing::internal::CaptureStderr();
    int code = RaisedCode(Defines);
    std::string err = testing::internal::GetCapturedStderr();
    workfilename[WF_NAME] = nullptr;
    OutputPrefix = nullptr;
    EXPECT_EQ(code, 3);
    EXPECT_EQ(err, "Can't open infile " + missing + "\nErrno=2: No such file or directory\n");
}

}  // namespace
