/*
 * BASIC demo: scans a built-in three-line BASIC sample with the compiled
 * BASIC table and prints every token's number and text, one per line.
 * Built twice: basdemo_a as is, and basdemo_b with BASDEMO_APPEND_END, which
 * appends one more line to the stream before scanning, to show string
 * submission.
 */
#include <stdio.h>
#include <stdlib.h>

#include "KORVAN.H"
#include "BASICdef.h"
#include "BASICtab.h"

/* Three lines, 79 bytes: the second line has a leading tab and four tabs
 * before its last word. */
static const char *string =
    "For Something = 1 to 100 step 4\n"
    "\tPrint \"This is \";\t\t\t\tSomething\n"
    "Next Something\n";

/* Ends the program with `status`, unless the token lines could not all be
 * written (a full disk, a closed pipe): that is reported and the status is 1. */
static void Finish(int status)
{
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "Can't write standard output\n");
        exit(1);
    }
    exit(status);
}

int main(void)
{
    short lextable;
    short lexstream;
    short t;

    LexInit(0);
    /* A failure here shows up when the stream is opened on the handle. */
    lextable = LexSetObject(&BASICObject);
    lexstream = LexInputString(lextable, string);
    if (lexstream == -3) {
        fprintf(stderr, "Lex error %d\n", lexerror);
        exit(1);
    }
#ifdef BASDEMO_APPEND_END
    LexSubmitString(lexstream, "END PROGRAM\n", 0);
#endif
    for (;;) {
        t = ThisToken(lexstream);
        if (t == -1) {
            printf("EOF\n");
            Finish(0);
        }
        if (t == 0) {
            printf("token error!\n");
            Finish(1);
        }
        printf("%d", t);
        /* The newline token is shown as the two characters \ and n so that
         * every token stays on one output line. */
        if (t == NEWLINE)
            printf("->\\n\n");
        else
            printf("->%s\n", ThisTokenText(lexstream));
        /* -1 (end of input) is reported by ThisToken on the next round. */
        if (AdvanceToken(lexstream) == 0) {
            printf("token error!\n");
            Finish(1);
        }
    }
}
