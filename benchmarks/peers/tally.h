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

/*
 * The pieces programs lex many small texts one after the other, each from
 * a stream of its own, as an application does with lines, cells or
 * messages: the input read whole is cut after the first newline at or past
 * every PIECE_BYTES bytes (from the environment, default 256), so that a
 * piece holds at least that many bytes (the last one may hold fewer) and
 * ends with a line end where the text has one. Every program cuts the same
 * way, here, so their tallies over all pieces must agree; a comment or
 * string that a cut leaves open ends with its piece in every lexer alike.
 */
static inline size_t PieceBytes(void)
{
    const char *setting = getenv("PIECE_BYTES");
    char *end;
    unsigned long bytes;
    if (setting == NULL || *setting == '\0')
        return 256;
    bytes = strtoul(setting, &end, 10);
    if (*end != '\0' || bytes == 0 || setting[0] == '-') {
        fprintf(stderr, "PIECE_BYTES must be a number of bytes above 0, not \"%s\"\n", setting);
        exit(2);
    }
    return (size_t)bytes;
}

/* The length of the piece at `at`, `left` bytes before the end of the text. */
static inline size_t PieceLength(const char *at, size_t left, size_t pieceBytes)
{
    const char *newline;
    if (left <= pieceBytes)
        return left;
    newline = (const char *)memchr(at + pieceBytes - 1, '\n', left - (pieceBytes - 1));
    return newline == NULL ? left : (size_t)(newline - at) + 1;
}

/* Hands every piece of the `length` bytes at `text` (terminated, as from
 * ReadWhole) in order to scan(piece, pieceLength, context), the byte after
 * the piece made NUL for the call (the end of a C string, and the sentinel
 * of the lexers that want one) and restored after it; stops at the first
 * call that gives other than 0 and gives that. */
typedef int (*PieceScan)(char *piece, size_t length, void *context);

static inline int ForEachPiece(char *text, size_t length, PieceScan scan, void *context)
{
    const size_t pieceBytes = PieceBytes();
    size_t at = 0;
    while (at < length) {
        const size_t n = PieceLength(text + at, length - at, pieceBytes);
        char *piece = text + at;
        const char kept = piece[n];
        int status;
        piece[n] = '\0';
        status = scan(piece, n, context);
        piece[n] = kept;
        if (status != 0)
            return status;
        at += n;
    }
    return 0;
}

#endif
