/*
 * The lexer of unicode.lex for re2c (tools/unibench.sh): the same tokens,
 * numbered as scanforge numbers them, over the whole file in memory with
 * its terminating NUL as the sentinel. re2c's Unicode classes come from its
 * own unicode_categories.re.
 */
#include "tally.h"

/*!include:re2c "unicode_categories.re" */

static int UniLex(const char **cursor)
{
    const char *YYCURSOR = *cursor, *YYMARKER;
    /*!re2c
        re2c:define:YYCTYPE = "unsigned char";
        re2c:yyfill:enable = 0;
        re2c:flags:utf-8 = 1;

        HEX = [0-9a-fA-F];
        [\x00] { *cursor = YYCURSOR - 1; return 0; }
        (L | "_") (L | Nd | "_")* { *cursor = YYCURSOR; return 2; }
        [0-9]{1,9} ("." [0-9]{1,6})? { *cursor = YYCURSOR; return 3; }
        "\"" ([^"\\\n\x00] | "\\u" HEX{4} | "\\" [nt"\\])* "\"" { *cursor = YYCURSOR; return 4; }
        [ \t]+ { *cursor = YYCURSOR; return 5; }
        "\n" { *cursor = YYCURSOR; return 6; }
        [^] { *cursor = YYCURSOR; return 1; }
        * { *cursor = YYCURSOR; return -1; }
    */
}

int main(int argc, char **argv)
{
    Options o;
    Tally tally;
    size_t length;
    const char *text, *cursor, *before;
    int t;
    if (!ParseOptions(argc, argv, 1, &o)) {
        fprintf(stderr, "usage: uni_re2c [-t] INPUT\n");
        return 2;
    }
    text = ReadWhole(o.input, &length);
    TallyInit(&tally, &o);
    for (cursor = text; before = cursor, (t = UniLex(&cursor)) > 0;)
        TallyAdd(&tally, t, before, (size_t)(cursor - before));
    TallyPrint(&tally);
    free((char *)text);
    return t == 0 && cursor == text + length ? 0 : 1;
}
