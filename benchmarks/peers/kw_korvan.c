/*
 * Counts the tokens of a file with the KORVAN engine and a generated keyword
 * table: with one argument the static object KWObject linked in (build with
 * KW_STATIC), with two the .LLT file named second. Used by tools/genbench.sh.
 */
#include <string.h>

#include "KORVAN.H"
#include "tally.h"

#ifdef KW_STATIC
extern LEXOBJECT KWObject;
#endif

int main(int argc, char **argv)
{
    const Options plain = {0, 0, NULL};
    Tally tally;
    short object, stream, t;
#ifdef KW_STATIC
    if (argc != 2) {
        fprintf(stderr, "usage: kw_korvan INPUT\n");
        return 2;
    }
    object = LexSetObject(&KWObject);
#else
    if (argc != 3) {
        fprintf(stderr, "usage: kw_korvan_llt INPUT TABLE.LLT\n");
        return 2;
    }
    object = LexLoadObject(argv[2]);
#endif
    if (object < 0 || (stream = LexInputFile(object, argv[1])) < 0) {
        fprintf(stderr, "kw_korvan: cannot open the table or the input (lexerror %d)\n", lexerror);
        return 1;
    }
    TallyInit(&tally, &plain);
    for (t = ThisToken(stream); t > 0; t = AdvanceToken(stream))
        {
            const char *text = ThisTokenText(stream);
            TallyAdd(&tally, t, text, strlen(text));
        }
    LexCloseStream(stream);
    TallyPrint(&tally);
    if (t != -1) {
        fprintf(stderr, "kw_korvan: no token matches (%d, lexerror %d)\n", t, lexerror);
        return 1;
    }
    return 0;
}
