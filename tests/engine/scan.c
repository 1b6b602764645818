/* A C application of the engine: scans a string, a file with a nested file
 * and a function stream with a generated table, printing every token with
 * its line, column, nesting depth, file and line text. Arguments: the outer
 * file, the file to nest after the token INC, and the text for the function
 * stream. */
#include <stdio.h>
#include <string.h>

#include "KORVAN.H"
#include "SMALLdef.h"
#include "SMALLtab.h"

static const char *feed;
static size_t fed;

static short FeedChar(void)
{
    if (feed[fed] == '\0')
        return -1;
    return (short)(unsigned char)feed[fed++];
}

static const char *BaseName(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static void Show(short s, short t)
{
    LEXLINEINFO *info = LexLineInfo(s);
    const char *text = ThisTokenText(s);
    if (info == NULL) {
        printf("no line information, lexerror %d\n", lexerror);
        return;
    }
    printf("%d [%s] line %ld col %ld depth %d kind %d file %s | %s\n", t,
           t == T_NEWLINE ? "\\n" : t == -1 ? "EOF" : text, info->Line, info->Column, info->Depth,
           info->Kind, info->FileName ? BaseName(info->FileName) : "-", info->LineText);
}

/* Scans to the end of a string or function stream, or to the end of the
 * outermost file of a file stream; nests `nested` after the token INC. */
static int Scan(short s, const char *nested)
{
    short t = ThisToken(s);
    for (;;) {
        if (t == -3) {
            printf("error %d\n", lexerror);
            return 1;
        }
        if (t == 0) {
            printf("no token at %d\n", ThisChar(s));
            AdvanceChar(s);
            t = ThisToken(s);
            continue;
        }
        Show(s, t);
        if (t == -1 && (LexLineInfo(s)->Depth <= 1))
            return 0;
        if (nested != NULL && t == T_IDENT && strcmp(ThisTokenText(s), "INC") == 0) {
            if (LexPushFile(s, nested) != 0) {
                printf("push failed %d\n", lexerror);
                return 1;
            }
        }
        t = AdvanceToken(s);
    }
}

int main(int argc, char **argv)
{
    short object, s;
    int failed = 0;
    if (argc != 4)
        return 2;
    object = LexSetObject(&SMALLObject);

    printf("string\n");
    s = LexInputString(object, "step STEPS 12\n#x;\n  a...b..");
    failed |= Scan(s, NULL);
    LexCloseStream(s);

    printf("file\n");
    s = LexInputFile(object, argv[1]);
    if (s < 0) {
        printf("open failed %d\n", lexerror);
        return 1;
    }
    failed |= Scan(s, argv[2]);
    LexCloseStream(s);

    printf("function\n");
    feed = argv[3];
    fed = 0;
    s = LexInputFunction(object, FeedChar);
    failed |= Scan(s, NULL);
    LexCloseStream(s);

    LexFreeObject(object);
    return failed;
}
