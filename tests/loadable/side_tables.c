/* Compiles the generated text and flags headers and checks that every
 * literal yields the text of the definition file. Built as C and as C++. */
#include <stdio.h>
#include <string.h>

#include "KORVAN.H"
#include "SIDEdef.h"
#include "SIDEtxt.h"
#include "SIDEflg.h"

static int failures;

static void expect_text(int token, const char *text)
{
    const char *got = SIDETextTab[token - TK_SIDE_START_TOKEN];
    if (strcmp(got, text) != 0) {
        printf("token %d: text [%s], expected [%s]\n", token, got, text);
        ++failures;
    }
}

int main(void)
{
    int t;
    expect_text(PLUS, "a\\b");
    expect_text(QUOTE, "say \"hi\"");
    expect_text(BOTH, "x\\\"y\\\\");
    expect_text(EMPTY, "");
    for (t = TK_SIDE_START_TOKEN; t <= TK_SIDE_MAX_TOKEN; ++t) {
        int k = t - TK_SIDE_START_TOKEN;
        if (SIDEFlagTab[k][0] != 2 * k + 1 || SIDEFlagTab[k][1] != 2 * k + 2) {
            printf("token %d: flags %d,%d\n", t, SIDEFlagTab[k][0], SIDEFlagTab[k][1]);
            ++failures;
        }
    }
    if (sizeof SIDETextTab / sizeof SIDETextTab[0] != 4 || sizeof SIDEFlagTab[0] != 2) {
        printf("array shapes differ\n");
        ++failures;
    }
    return failures != 0;
}
