/* Scans every keyword of the generated definition back, each on a line of
 * its own (forwards, then backwards, so every state is left both ways),
 * through the wide table linked as static data and through the same
 * definition loaded from its .LLT (argv[1]); each word must come back as its
 * own token and each newline as NL. Built as C99 and as C++. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "KORVAN.H"
#include "KWdef.h"
#include "KWtab.h"
#include "words.h"

#define COUNT ((long)(sizeof kWords / sizeof kWords[0]))

static int ScanAll(short object, const char* what)
{
    size_t size = 1;
    long i;
    char* text;
    short stream;
    int failures = 0;
    for (i = 0; i < COUNT; ++i)
        size += 2 * (strlen(kWords[i]) + 1);
    text = (char*)malloc(size);
    if (text == NULL)
        return 1;
    text[0] = '\0';
    for (i = 0; i < 2 * COUNT; ++i) {
        strcat(text + strlen(text), kWords[i < COUNT ? i : 2 * COUNT - 1 - i]);
        strcat(text + strlen(text), "\n");
    }
    stream = LexInputString(object, text);
    for (i = 0; i < 2 * COUNT && failures < 5; ++i) {
        long word = i < COUNT ? i : 2 * COUNT - 1 - i;
        short token = ThisToken(stream);
        if (token != word + 1 || strcmp(ThisTokenText(stream), kWords[word]) != 0) {
            fprintf(stderr, "%s: %s came back as token %d\n", what, kWords[word], token);
            ++failures;
        }
        AdvanceToken(stream);
        if (ThisToken(stream) != TK_KW_MAX_TOKEN) {
            fprintf(stderr, "%s: no NL after %s\n", what, kWords[word]);
            ++failures;
        }
        AdvanceToken(stream);
    }
    if (ThisToken(stream) != -1) {
        fprintf(stderr, "%s: no end of input after the last word\n", what);
        ++failures;
    }
    LexCloseStream(stream);
    free(text);
    return failures;
}

int main(int argc, char** argv)
{
    short linked, loaded;
    int failures;
    if (argc != 2)
        return 2;
    LexSetBanner(0);
    /* A wide table has no node array: that is what marks it. */
    if (KWObject.Node != NULL) {
        fprintf(stderr, "the static table is not wide\n");
        return 1;
    }
    linked = LexSetObject(&KWObject);
    loaded = LexLoadObject(argv[1]);
    if (linked < 0 || loaded < 0) {
        fprintf(stderr, "object refused: %d %d, lexerror %d\n", linked, loaded, lexerror);
        return 1;
    }
    failures = ScanAll(linked, "static") + ScanAll(loaded, "loaded");
    LexFreeObject(loaded);
    LexFreeObject(linked);
    if (failures == 0)
        printf("%ld keywords scanned back through both tables\n", COUNT);
    return failures == 0 ? 0 : 1;
}
