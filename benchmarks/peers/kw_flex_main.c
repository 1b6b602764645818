/*
 * Counts the tokens of a file with a flex lexer generated from a keyword
 * definition of tools/genbench.sh (token numbers in its rules' actions).
 */
#include "tally.h"

extern FILE *yyin;
extern int yyleng;
extern char *yytext;
int yylex(void);

int main(int argc, char **argv)
{
    const Options plain = {0, 0, NULL};
    Tally tally;
    int t;
    if (argc != 2 || (yyin = fopen(argv[1], "rb")) == NULL) {
        fprintf(stderr, "usage: kw_flex INPUT\n");
        return 2;
    }
    TallyInit(&tally, &plain);
    /* yylex gives 0 at the end of the input, -2 where no token matches. */
    while ((t = yylex()) > 0)
        TallyAdd(&tally, t, yytext, (size_t)yyleng);
    fclose(yyin);
    TallyPrint(&tally);
    if (t != 0) {
        fprintf(stderr, "kw_flex: no token matches\n");
        return 1;
    }
    return 0;
}
