/*
 * The one summary every counting driver prints, so that the three lexers'
 * results can be compared byte for byte: the number of tokens, the bytes
 * they cover and a hash of the sequence of (token number, length).
 */
#ifndef KORVAN_PEERS_TALLY_H
#define KORVAN_PEERS_TALLY_H

#include <stdio.h>
#include <stdlib.h>

typedef struct {
    unsigned long long tokens;
    unsigned long long bytes;
    unsigned long long hash; /* 64-bit FNV-1a over token numbers and lengths */
} Tally;

static inline void TallyInit(Tally *t)
{
    t->tokens = 0;
    t->bytes = 0;
    t->hash = 14695981039346656037ull;
}

static inline void TallyAdd(Tally *t, int token, size_t length)
{
    t->tokens += 1;
    t->bytes += length;
    t->hash = (t->hash ^ (unsigned long long)token) * 1099511628211ull;
    t->hash = (t->hash ^ (unsigned long long)length) * 1099511628211ull;
}

static inline void TallyPrint(const Tally *t)
{
    printf("tokens %llu bytes %llu hash %016llx\n", t->tokens, t->bytes, t->hash);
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
