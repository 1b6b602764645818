/*
 * Counts the tokens of a file with the KORVAN engine and the static table of
 * unicode.lex (tools/unibench.sh), printing the tally of tally.h.
 */
#include <string.h>

#include "KORVAN.H"
#include "UNIdef.h"
#include "UNItab.h"
#include "tally.h"

int main(int argc, char **argv)
{
    Options o;
    Tally tally;
    short object, stream, t;
    if (!ParseOptions(argc, argv, 1, &o)) {
        fprintf(stderr, "usage: uni_korvan [-t] INPUT\n");
        return 2;
    }
    LexSetBanner(0);
    object = LexSetObject(&UNIObject);
    stream = object > 0 ? LexInputFile(object, o.input) : -3;
    if (stream < 1) {
        fprintf(stderr, "uni_korvan: cannot open %s (lexerror %d)\n", o.input, lexerror);
        return 1;
    }
    TallyInit(&tally, &o);
    for (t = ThisToken(stream); t > 0; t = AdvanceToken(stream)) {
        const char *text = ThisTokenText(stream);
        TallyAdd(&tally, t, text, strlen(text));
    }
    LexCloseStream(stream);
    LexFreeObject(object);
    TallyPrint(&tally);
    return t == -1 ? 0 : 1;
}
