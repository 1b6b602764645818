/*
 * Counts the tokens of a file with the KORVAN engine and the demo's BASIC
 * table. Modes: "file" (a file stream), "string" (the whole file read first,
 * then a string stream) and "push" (every byte handed to BuildToken).
 */
#include <string.h>

#include "KORVAN.H"
#include "BASICdef.h"
#include "BASICtab.h"
#include "tally.h"

static int Fail(const char *what)
{
    fprintf(stderr, "korvan_count: %s (lexerror %d)\n", what, lexerror);
    return 1;
}

static int Pull(short stream, Tally *tally)
{
    short t;
    for (t = ThisToken(stream); t > 0; t = AdvanceToken(stream))
        TallyAdd(tally, t, strlen(ThisTokenText(stream)));
    return t == -1 ? 0 : Fail("no token matches");
}

static int Push(short stream, const char *text, size_t length, Tally *tally)
{
    size_t i;
    short t;
    for (i = 0; i <= length; ++i) {
        /* After the last byte, -1 ends the input; each -1 call flushes one
         * held token until the engine answers -1 itself. */
        short ch = i < length ? (short)(unsigned char)text[i] : -1;
        do {
            t = BuildToken(stream, ch);
            if (t > 0)
                TallyAdd(tally, t, strlen(ThisTokenText(stream)));
        } while (ch == -1 && t > 0);
        if (t < 0 && !(ch == -1 && t == -1))
            return Fail("no token matches");
    }
    return 0;
}

int main(int argc, char **argv)
{
    Tally tally;
    short object, stream;
    int status;
    if (argc != 3 || (strcmp(argv[1], "file") != 0 && strcmp(argv[1], "string") != 0 && strcmp(argv[1], "push") != 0)) {
        fprintf(stderr, "usage: korvan_count file|string|push INPUT\n");
        return 2;
    }
    TallyInit(&tally);
    object = LexSetObject(&BASICObject);
    if (strcmp(argv[1], "file") == 0) {
        stream = LexInputFile(object, argv[2]);
        if (stream < 0)
            return Fail("cannot open the input");
        status = Pull(stream, &tally);
    } else {
        size_t length;
        char *text = ReadWhole(argv[2], &length);
        if (strcmp(argv[1], "string") == 0) {
            stream = LexInputString(object, text);
            if (stream < 0)
                return Fail("cannot open the input");
            status = Pull(stream, &tally);
        } else {
            stream = LexInputByCall(object);
            if (stream < 0)
                return Fail("cannot open the input");
            status = Push(stream, text, length, &tally);
        }
        free(text);
    }
    LexCloseStream(stream);
    TallyPrint(&tally);
    return status;
}
