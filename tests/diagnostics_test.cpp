// What scanforge says about definitions that cannot mean what they say: the
// located errors (code 2, nothing of the section written) and the located
// warnings (status 0, the outputs those of the same table without the
// warning), one case per line of a table, each stderr compared whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend_support.h"

namespace {

const std::string kBanner = "KORVAN Version 2.0\n\n";

std::string Warning(int line, int column, const std::string& text, const std::string& message)
{
    return Located(message, line, column, text, "warning");
}

struct Outcome {
    RunResult run;
    std::vector<std::string> files;  // the files the run wrote, sorted
    std::string contents;            // all of them, one after the other
};

Outcome Generated(const std::string& definition, std::vector<std::string> args)
{
    TempDir dir;
    WriteFile(dir / "in.lex", definition);
    RunOptions options;
    options.cwd = dir.path();
    options.env["TMP"] = dir.path();
    args.insert(args.begin(), "in.lex");
    Outcome o;
    o.run = RunProgram(SCANFORGE_PATH, args, options);
    for (const std::string& name : ListDir(dir.path()))
        if (name != "in.lex") {
            o.files.push_back(name);
            o.contents += ReadFile(dir / name);
        }
    return o;
}

struct Case {
    std::string definition;
    std::vector<std::string> args;  // after in.lex
    int status;
    std::string err;               // after the banner
    std::vector<std::string> files;
    std::string same;              // a definition whose outputs must be byte for byte these
};

TEST(Diagnostics, EveryCaseGivesItsLocatedErrorOrWarning)
{
    const std::vector<std::string> both = {"Tdef.h", "Ttab.h"};
    const std::string nameErr = "Token name MY-TOKEN is not a C identifier\n";
    const std::string lowerIf =
        "lower-case 'i' in KW_IF never matches: the table folds its input to upper case (%OPTION C Y "
        "compares case-sensitively)";
    const std::string lowerId =
        "lower-case 'a' in ID never matches: the table folds its input to upper case (%OPTION C Y "
        "compares case-sensitively)";
    const Case cases[] = {
        // Names that make no C identifier, or a second define of one name.
        {"MY-TOKEN X\n", {"T"}, 2, Located(nameErr, 1, 1, "MY-TOKEN X"), {}, ""},
        {"A X\n  2ND Y\n", {"T"}, 2,
         Located("Token name 2ND is not a C identifier\n", 2, 3, "  2ND Y"), {}, ""},
        {"A X\nB Y\nA Z\n", {"T"}, 2,
         Located("Token name A is given twice in this section (first at line 1)\n", 3, 1, "A Z"), {}, ""},
        // ... but each section has names of its own.
        {"A X\n%START S\nA Y\n", {"T"}, 0, "", {"Sdef.h", "Stab.h", "Tdef.h", "Ttab.h"}, ""},
        {"NULL N\n", {"T"}, 0,
         Warning(1, 1, "NULL N", "token name NULL redefines a name of standard C: the token number replaces it"),
         both, ""},
        {"A X\n\tif I\n", {"T"}, 0,
         Warning(2, 2, "\tif I", "token name if redefines a name of standard C: the token number replaces it"),
         both, ""},
        // Output prefixes that make no identifiers, or the outputs of an earlier section.
        {"A X\n", {"my-lexer"}, 2, "Output prefix my-lexer does not make C identifiers\n", {}, ""},
        {"A X\n", {"-O", "gen/2x"}, 2, "Output prefix 2x does not make C identifiers\n", {}, ""},
        {"%OUTPUTPREFIX a-b\nA X\n", {"T"}, 2,
         Located("Output prefix a-b does not make C identifiers\n", 1, 15, "%OUTPUTPREFIX a-b"), {}, ""},
        {"%START LEXER1\nA X\n%START LEXER2\nB Y\n", {"T"}, 2,
         Located("Output prefix LEXER names the outputs of an earlier section\n", 3, 8, "%START LEXER2"),
         {"LEXERdef.h", "LEXERtab.h"}, ""},
        {"A X\n%START T\nB Y\n", {"T"}, 2,
         Located("Output prefix T names the outputs of an earlier section\n", 2, 8, "%START T"), both, ""},
        // A NUL byte would cut the field it stands in.
        {std::string("A X\nB Y\0Z\n", 10), {"T"}, 2,
         Located("NUL byte in a definition line\n", 2, 4, "B Y Z"), {}, ""},  // shown as a space
        {std::string("# a\0b\nA X\n", 10), {"T"}, 0, "", both, ""},
        // A token that can never be returned, and who takes its strings.
        {"KW_IF IF\nID [A-Z]+\n", {"T"}, 0,
         Warning(1, 1, "KW_IF IF",
                 "token KW_IF can never be returned: ID (line 2) takes its strings, such as \"IF\" (the "
                 "later line wins a tie)"),
         both, ""},
        {"KW_IF if\nID [a-z]+\n", {"T"}, 0,
         Warning(1, 7, "KW_IF if", lowerIf) + Warning(2, 5, "ID [a-z]+", lowerId) +
             Warning(1, 1, "KW_IF if",
                     "token KW_IF can never be returned: ID (line 2) takes its strings, such as \"if\" (the "
                     "later line wins a tie)"),
         both, ""},
        {"W [A-Z]\nE \n", {"T"}, 0,
         Warning(2, 1, "E ", "token E can never be returned: it matches no input but the empty string"), both,
         ""},
        // Lower case in a folding table; not in a case-sensitive one, nor in
        // a complemented set, which leaves its letters out.
        {"%OPTION C Y\nW [a-z]+\n", {"T"}, 0, "", both, ""},
        {"W [A-Z]+\n", {"T", "-CY"}, 0, "", both, ""},
        {"N [~a-z]\n", {"T"}, 0, "", both, ""},
        {"N A\\x\n", {"T"}, 0,
         Warning(1, 5, "N A\\x",
                 "lower-case 'x' in N never matches: the table folds its input to upper case (%OPTION C Y "
                 "compares case-sensitively)"),
         both, ""},
        // Sets: "-]" as a range end, and a range written backwards.
        {"SIGN [+-]X]\n", {"T"}, 0,
         Warning(1, 8, "SIGN [+-]X]",
                 "\"-]\" makes \"]\" the end of a range from +, and the set runs on to the next \"]\" (\\- is "
                 "a \"-\" member)"),
         both, "SIGN [+-\\]X]\n"},
        {"R [Z-A]\n", {"T"}, 0,
         Warning(1, 4, "R [Z-A]", "range Z-A is written backwards: it is the range A-Z"), both, "R [A-Z]\n"},
        {"R [\\t-\\n ]\n", {"T"}, 0, "", both, ""},
        // An anchored token that takes the state of another, with the input
        // that reaches it.
        {"WORD [A-Z]+\nEND END$\n", {"T"}, 0,
         Warning(2, 1, "END END$",
                 "right-anchored token END takes the state of WORD after \"END\": where the anchor does not "
                 "hold, WORD is not returned there either (one token per state)"),
         both, ""},
        {"WORD [A-Z]+\n HEAD $AB\n", {"T"}, 0,
         Warning(2, 2, " HEAD $AB",
                 "left-anchored token HEAD takes the state of WORD after \"AB\": where the anchor does not "
                 "hold, WORD is not returned there either (one token per state)"),
         both, ""},
        // An anchored token that loses its state is never returned.
        {"END \\n$\nNL \\n\n", {"T"}, 0,
         Warning(1, 1, "END \\n$",
                 "token END can never be returned: NL (line 2) takes its strings, such as \"\\n\" (the later "
                 "line wins a tie)"),
         both, ""},
        {"WORD [A-Z]+\nNL \\n$\n", {"T"}, 0, "", both, ""},
        // Braces and quotes match themselves.
        {"A X{4}\n", {"T"}, 0,
         Warning(1, 4, "A X{4}", "braces match themselves here: \"{\" after an atom is no repeat count"), both,
         "A X\\{4}\n"},
        {"A {4}X{1,}\n", {"T"}, 0,
         Warning(1, 7, "A {4}X{1,}", "braces match themselves here: \"{\" after an atom is no repeat count"),
         both, ""},
        {"IF \"IF\"\n", {"T"}, 0,
         Warning(1, 4, "IF \"IF\"", "quotes match themselves here: the token's strings begin and end with \""),
         both, "IF \\\"IF\\\"\n"},
        {"STRING \"[~\"]*\"\n", {"T"}, 0, "", both, ""},
        // Nothing to build: the whole definition, or a section a %START began.
        {"# nothing\n", {"T"}, 0, "in.lex: warning: the definition has no token lines: no file is written\n", {},
         ""},
        {"A X\n%START S\n%START U\nB Y\n", {"T"}, 0,
         Warning(2, 1, "%START S", "this section has no token lines: it writes nothing"),
         {"Tdef.h", "Ttab.h", "Udef.h", "Utab.h"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        Outcome o = Generated(c.definition, c.args);
        EXPECT_EQ(o.run.status, c.status);
        EXPECT_EQ(o.run.err, kBanner + c.err);
        EXPECT_EQ(o.files, c.files);
        if (!c.same.empty()) {
            Outcome plain = Generated(c.same, c.args);
            EXPECT_EQ(plain.run.err, kBanner) << c.same;
            EXPECT_EQ(o.contents, plain.contents) << c.same;
        }
    }
}

}  // namespace
