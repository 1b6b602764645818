/* A C program that uses an installed KORVAN the way its users do. */
#include <stdio.h>

#include "CALCdef.h"
#include "CALCtab.h"

int main(void)
{
    short object = LexSetObject(&CALCObject);
    short stream = LexInputString(object, "12 + x\n");
    short t;
    /* The stream number must be checked before ThisToken uses it. */
    if (stream == -3)
        return 1;
    while ((t = ThisToken(stream)) > 0) {
        /* WHITE has no branch, so blanks are passed over without output. */
        if (t == NUMBER)
            printf("NUMBER %s\n", ThisTokenText(stream));
        else if (t == PLUS)
            printf("PLUS %s\n", ThisTokenText(stream));
        else if (t == NAME)
            printf("NAME %s\n", ThisTokenText(stream));
        else if (t == NEWLINE)
            printf("NEWLINE\n");
        /* Without this step ThisToken would keep returning the same token and the loop would not
           end. */
        AdvanceToken(stream);
    }
    /* The loop ends on 0 or below; -1 is taken as the end of input, the rest as errors. */
    printf(t == -1 ? "end\n" : "error\n");
    return 0;
}
