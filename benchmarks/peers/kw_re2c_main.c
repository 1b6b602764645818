/*
 * Counts the tokens of a file with a re2c lexer generated from a keyword
 * definition of tools/genbench.sh; the whole file is held in memory and its
 * terminating NUL serves as the sentinel.
 */
#include "tally.h"

int KwLex(const char **cursor, const char *limit);

int main(int argc, char **argv)
{
    const Options plain = {0, 0, NULL};
    Tally tally;
    size_t length;
    const char *text, *cursor, *before;
    int t;
    if (argc != 2) {
        fprintf(stderr, "usage: kw_re2c INPUT\n");
        return 2;
    }
    text = ReadWhole(argv[1], &length);
    TallyInit(&tally, &plain);
    for (cursor = text; before = cursor, (t = KwLex(&cursor, text + length)) > 0;)
        TallyAdd(&tally, t, before, (size_t)(cursor - before));
    TallyPrint(&tally);
    free((char *)text);
    if (t != 0) {
        fprintf(stderr, "kw_re2c: no token matches\n");
        return 1;
    }
    return 0;
}
