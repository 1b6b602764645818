/*
 * Counts the tokens of a file with the KORVAN engine, one program per table
 * (lang_basic.h: korvan_count, lang_c.h: korvan_c). Each mode opens the
 * input its own way and scans it with its own calls; all print the tally of
 * tally.h. Usage: DRIVER MODE [-t] [-a] INPUT; DRIVER --modes lists the
 * modes, so that a script can run whatever a build offers.
 */
#include <string.h>

#include "KORVAN.H"
#include "tally.h"
#include KORVAN_LANG_HEADER

/* The token numbers a mode leaves out of the tally unless -a is given:
 * LangSkipped[0 .. skippedCount - 1] and the same as a lookup. */
static unsigned char skippedToken[32768];
static short skippedCount;

static int Skipped(short token, const Options *o)
{
    return !o->all && skippedToken[token];
}

static int Fail(const char *what)
{
    fprintf(stderr, LANG_NAME ": %s (lexerror %d)\n", what, lexerror);
    return 1;
}

/* The classic calls: ThisToken, ThisTokenText, ThisTokenLength, AdvanceToken. */
static int Pull(short stream, const Options *o, Tally *tally)
{
    short t;
    for (t = ThisToken(stream); t > 0; t = AdvanceToken(stream)) {
        if (!Skipped(t, o)) {
            const char *text = ThisTokenText(stream);
            TallyAdd(tally, t, text, ThisTokenLength(stream));
        }
    }
    LexCloseStream(stream);
    return t == -1 ? 0 : Fail("no token matches");
}

static int PullFile(short object, const Options *o, Tally *tally)
{
    short stream = LexInputFile(object, o->input);
    if (stream < 0)
        return Fail("cannot open the input");
    return Pull(stream, o, tally);
}

/* A string stream over text in memory, scanned by `scan` and closed: the
 * engine's copy of the NUL-terminated text (LexInputString) or the
 * driver's memory itself (LexInputBuffer). */
typedef int (*StreamScan)(short stream, const Options *o, Tally *tally);

typedef struct {
    short object;
    int inPlace;
    StreamScan scan;
    const Options *o;
    Tally *tally;
} StringScan;

static int ScanString(char *text, size_t length, void *context)
{
    const StringScan *s = (const StringScan *)context;
    short stream = s->inPlace ? LexInputBuffer(s->object, text, length) : LexInputString(s->object, text);
    if (stream < 0)
        return Fail("cannot open the input");
    return s->scan(stream, s->o, s->tally);
}

/* The whole file read into memory, then one string stream over it, or
 * (with `pieces`) one per piece of it in order (tally.h). */
static int OverText(short object, const Options *o, Tally *tally, int inPlace, int pieces, StreamScan scan)
{
    StringScan s = {object, inPlace, scan, o, tally};
    size_t length;
    char *text = ReadWhole(o->input, &length);
    int status = pieces ? ForEachPiece(text, length, ScanString, &s) : ScanString(text, length, &s);
    free(text);
    return status;
}

static int PullString(short object, const Options *o, Tally *tally)
{
    return OverText(object, o, tally, 0, 0, Pull);
}

/* A token BuildToken reported: tallied unless skipped. */
static void PushToken(short stream, short t, const Options *o, Tally *tally)
{
    if (!Skipped(t, o)) {
        const char *token = ThisTokenText(stream);
        TallyAdd(tally, t, token, strlen(token));
    }
}

/* Hands one block of the input to a by-call stream, tallying the tokens
 * it reports; gives the last result (negative: the scan failed). */
typedef short (*BlockHand)(short stream, const char *block, size_t got, const Options *o, Tally *tally);

/* Every byte to BuildToken. */
static short ByteByByte(short stream, const char *block, size_t got, const Options *o, Tally *tally)
{
    const unsigned char *at = (const unsigned char *)block, *end = at + got;
    short t = 0;
    for (; at != end; ++at) {
        t = BuildToken(stream, *at);
        if (t > 0)
            PushToken(stream, t, o, tally);
        else if (t < 0)
            break;
    }
    return t;
}

/* The whole block to BuildTokens, which stops after each token: the bytes
 * after it go to the next call; the token's text by ThisTokenText and
 * ThisTokenLength. */
static short WholeBlocks(short stream, const char *block, size_t got, const Options *o, Tally *tally)
{
    short t = 0;
    while (got > 0) {
        size_t taken;
        t = BuildTokens(stream, block, got, &taken);
        block += taken;
        got -= taken;
        if (t > 0 && !Skipped(t, o)) {
            const char *text = ThisTokenText(stream);
            TallyAdd(tally, t, text, ThisTokenLength(stream));
        } else if (t < 0)
            break;
    }
    return t;
}

/* Push mode: the file read a block at a time, as flex reads it, each block
 * handed over by `hand`, then -1 until the engine answers -1 itself (each
 * -1 call flushes one held token). */
static int PushFile(short object, const Options *o, Tally *tally, BlockHand hand)
{
    static char block[65536];
    FILE *input = fopen(o->input, "rb");
    short stream = LexInputByCall(object);
    short t = 0;
    size_t got;
    if (input == NULL) {
        perror(o->input);
        exit(2);
    }
    if (stream < 0)
        return Fail("cannot open the input");
    while (t >= 0 && (got = fread(block, 1, sizeof block, input)) > 0)
        t = hand(stream, block, got, o, tally);
    if (ferror(input)) {
        perror(o->input);
        exit(2);
    }
    fclose(input);
    if (t >= 0)
        while ((t = BuildToken(stream, -1)) > 0)
            PushToken(stream, t, o, tally);
    LexCloseStream(stream);
    return t == -1 ? 0 : Fail("no token matches");
}

/* Push mode a byte at a time, and a block at a time. */
static int Push(short object, const Options *o, Tally *tally)
{
    return PushFile(object, o, tally, ByteByByte);
}

static int PushBlock(short object, const Options *o, Tally *tally)
{
    return PushFile(object, o, tally, WholeBlocks);
}

/* LexScan: one call per token, the text pointing into the engine's buffer;
 * the blanks and comments skipped inside the engine unless -a. */
static int Scan(short stream, const Options *o, Tally *tally)
{
    LEXSPAN span;
    short t;
    if (!o->all && skippedCount > 0 && LexSkipTokens(stream, LangSkipped, skippedCount) < 0)
        return Fail("cannot set the skipped tokens");
    while ((t = LexScan(stream, &span)) > 0)
        TallyAdd(tally, t, span.Text, span.Length);
    LexCloseStream(stream);
    return t == -1 ? 0 : Fail("no token matches");
}

static int ScanBuffer(short object, const Options *o, Tally *tally)
{
    return OverText(object, o, tally, 1, 0, Scan);
}

/* Many small inputs: a stream per piece, LexScan or the classic calls. */
static int PiecesBuffer(short object, const Options *o, Tally *tally)
{
    return OverText(object, o, tally, 1, 1, Scan);
}

static int PiecesString(short object, const Options *o, Tally *tally)
{
    return OverText(object, o, tally, 0, 1, Pull);
}

static int ScanFile(short object, const Options *o, Tally *tally)
{
    short stream = LexInputFile(object, o->input);
    if (stream < 0)
        return Fail("cannot open the input");
    return Scan(stream, o, tally);
}

/* A function stream: the whole file read into memory first, then handed
 * to the engine one character per call of FunctionNext (from memory, so
 * that the mode counts the engine's cost per call rather than getc's),
 * -1 after its last byte; the classic calls as in `string`, or LexScan
 * (scan-function). */
static const unsigned char *functionAt, *functionEnd;

static short FunctionNext(void)
{
    return functionAt != functionEnd ? *functionAt++ : -1;
}

static int OverFunction(short object, const Options *o, Tally *tally, StreamScan scan)
{
    size_t length;
    char *text = ReadWhole(o->input, &length);
    short stream;
    int status;
    functionAt = (const unsigned char *)text;
    functionEnd = functionAt + length;
    stream = LexInputFunction(object, FunctionNext);
    status = stream < 0 ? Fail("cannot open the input") : scan(stream, o, tally);
    free(text);
    return status;
}

static int PullFunction(short object, const Options *o, Tally *tally)
{
    return OverFunction(object, o, tally, Pull);
}

static int ScanFunction(short object, const Options *o, Tally *tally)
{
    return OverFunction(object, o, tally, Scan);
}

typedef struct {
    const char *name;
    int (*run)(short object, const Options *o, Tally *tally);
} Mode;

/* Every way this driver can scan; benchmarks/README.md shows how a new
 * engine call becomes a mode: one function above and one line here. */
static const Mode modes[] = {
    {"string", PullString},
    {"file", PullFile},
    {"scan-buffer", ScanBuffer},
    {"scan-file", ScanFile},
    {"push", Push},
    {"push-block", PushBlock},
    {"pieces-buffer", PiecesBuffer},
    {"pieces-string", PiecesString},
    {"function", PullFunction},
    {"scan-function", ScanFunction},
};

int main(int argc, char **argv)
{
    const size_t count = sizeof modes / sizeof modes[0];
    Options options;
    Tally tally;
    size_t m;
    short object;
    int status;
    if (argc == 2 && strcmp(argv[1], "--modes") == 0) {
        for (m = 0; m < count; ++m)
            printf("%s\n", modes[m].name);
        return 0;
    }
    for (m = 0; argc >= 2 && m < count && strcmp(argv[1], modes[m].name) != 0; ++m)
        ;
    if (argc < 3 || m == count || !ParseOptions(argc, argv, 2, &options)) {
        fprintf(stderr, "usage: " LANG_NAME " MODE [-t] [-a] INPUT (modes: " LANG_NAME " --modes)\n");
        return 2;
    }
    for (skippedCount = 0; LangSkipped[skippedCount] != 0; ++skippedCount)
        skippedToken[LangSkipped[skippedCount]] = 1;
    TallyInit(&tally, &options);
    object = LexSetObject(&LANG_OBJECT);
    if (object < 0)
        return Fail("cannot set the table");
    status = modes[m].run(object, &options, &tally);
    TallyPrint(&tally);
    return status;
}
