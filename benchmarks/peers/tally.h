/*
 * The one summary every counting driver prints, so that the lexers' results
 * can be compared byte for byte, and the command line they all share:
 *   PROGRAM [-t] [-a] INPUT
 * Without options a driver counts the tokens it returns, the bytes they
 * cover and a hash of the sequence of (token number, length): cheap enough
 * to leave the timings to the lexer. -t hashes every token's text as well,
 * for the check that all lexers see the very same tokens. -a also returns
 * the tokens a driver otherwise skips (white space and comments of the C
 * lexers), so that those can be compared too.
 */
#ifndef KORVAN_PEERS_TALLY_H
#define KORVAN_PEERS_TALLY_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    unsigned long long tokens;
    unsigned long long bytes;
    unsigned long long hash; /* 64-bit FNV-1a over token numbers, lengths and (with -t) texts */
    int withText;
} Tally;

typedef struct {
    int withText;      /* -t */
    int all;           /* -a */
    const char *input; /* the file to scan */
} Options;

static inline void TallyInit(Tally *t, const Options *o)
{
    t->tokens = 0;
    t->bytes = 0;
    t->hash = 14695981039346656037ull;
    t->withText = o->withText;
}

static inline void TallyAdd(Tally *t, int token, const char *text, size_t length)
{
    t->tokens += 1;
    t->bytes += length;
    t->hash = (t->hash ^ (unsigned long long)token) * 1099511628211ull;
    t->hash = (t->hash ^ (unsigned long long)length) * 1099511628211ull;
    if (t->withText) {
        size_t i;
        for (i = 0; i < length; ++i)
            t->hash = (t->hash ^ (unsigned char)text[i]) * 1099511628211ull;
    }
}

static inline void TallyPrint(const Tally *t)
{
    printf("tokens %llu bytes %llu hash %016llx\n", t->tokens, t->bytes, t->hash);
}

/* Reads [-t] [-a] INPUT from argv[first] on; 0 when the words do not fit. */
static inline int ParseOptions(int argc, char **argv, int first, Options *o)
{
    int i;
    o->withText = 0;
    o->all = 0;
    o->input = NULL;
    for (i = first; i < argc; ++i) {
        if (strcmp(argv[i], "-t") == 0)
            o->withText = 1;
        else if (strcmp(argv[i], "-a") == 0)
            o->all = 1;
        else if (o->input == NULL && argv[i][0] != '-')
            o->input = argv[i];
        else
            return 0;
    }
    return o->input != NULL;
}

/* The whole of a file in memory, terminated; exits on failure. */
static inline char *ReadWhole(const char *name, size_t *length)
{
    FILE *f = fopen(name, "rb");
    char *text;
    long size;
    if (f == NULL || fseek(f, 0, SEEK_END) != 0 || (size = ftell(f)) < 0 || fseek(f, 0, SEEK_SET) != 0) {
        perror(name);
        exit(2);
    }
    text = (char *)malloc((size_t)size + 1);
    if (text == NULL || fread(text, 1, (size_t)size, f) != (size_t)size) {
        perror(name);
        exit(2);
    }
    text[size] = '\0';
    fclose(f);
    *length = (size_t)size;
    return text;
}

#endif
