/*
 * KORVAN engine: the public face of the run-time lexical analyser.
 *
 * An application hands the engine a compiled table (the LEXOBJECT of a
 * generated <prefix>tab.h, or an .LLT file), opens input streams on it and
 * pulls tokens. Valid C (C99) and C++. Handles, token numbers and character
 * codes are 16-bit signed; a failing call returns -3 (or NULL) and leaves the
 * reason in lexerror. No call ends the program, and the only output is the
 * banner (see LexSetBanner) and "Couldn't write to file" when a record-log
 * write fails.
 *
 * Threads. Every call may be made from any thread. Objects may be shared:
 * any number of threads may open streams on one object and scan them at
 * once. A stream is used by one thread at a time (the application hands it
 * over with its own synchronisation). lexerror and the record LexLineInfo
 * returns are per thread. An object cannot be freed while a stream uses it.
 * A function stream's character function runs inside the scanning call; a
 * call it makes on the same stream fails with lexerror 7.
 *
 * Error codes (LexErrorString gives the texts): 1 out of memory, also when
 * all 32767 handles of a kind (or 32767 open sources) are in use; 2 a call
 * that cannot be honoured at this point of the stream; 3 file i/o error;
 * 4 a group type the lookup does not know (LexNextState on a table built by
 * hand); 5 file not found; 6 bad .LLT file; 7 bad handle, stream kind, argument or
 * mode, or an object still in use; -2 BuildToken characters that match no
 * token. A failed call leaves its stream as it was unless said below.
 */
#ifndef KORVAN_H
#define KORVAN_H

#define KORVAN_DONE 1

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One DFA state of a compiled table (row of the node array). */
typedef struct lexnodestruct {
    unsigned short token;            /* token accepted here; 0 = none */
    unsigned short left_anchor : 1;  /* token counts only at a line start */
    unsigned short right_anchor : 1; /* token counts only before a newline or the end */
    unsigned short : 14;
    unsigned short table_item_start; /* first element of the state's group; 0 = no transitions */
} LEXNODE;

/* A compiled table: node array, transition array and how to read them.
 * A table too large for 16-bit fields is wide: its Node is NULL and its
 * TransitionTable points at the wide table's 32-bit words (see the README). */
typedef struct lexobjstruct {
    LEXNODE *Node;
    short *TransitionTable;
    unsigned short FirstLex;      /* start state, always 1 */
    short StartToken;             /* first token number of the table */
    unsigned CaseSensitive : 1;   /* 0: input is upper-cased before each lookup */
} LEXOBJECT;

/* Next state from `state` on character `ch` (0..255, or -1 for the end of
 * input); 0 when there is no transition. State numbers of a wide table above
 * 32767 do not fit the result. A group of unknown type (a table built by
 * hand) gives 0 with lexerror 4; LexSetObject refuses such a table. */
short LexNextState(const LEXOBJECT *object, short state, short ch);

/* Character function of a function stream: next code 0..255, or -1 at the end. */
typedef short (*LEXCHARFUNC)(void);

/* Reader of a LexInputReader stream: stores up to `size` bytes at `buffer`
 * and returns how many, 0 at the end of its input, below 0 on an error. */
typedef long (*LEXREADFUNC)(void *context, char *buffer, size_t size);

/* One token as LexScan returns it. Text points into the engine's buffer and
 * holds Length bytes (NUL bytes included, not terminated); it stays valid
 * until the next call on the stream. Line from 1 and Column from 0, as
 * LexLineInfo counts them. */
typedef struct {
    short Token;
    const char *Text;
    size_t Length;
    size_t Line;
    size_t Column;
} LEXSPAN;

/* What LexLineInfo reports about a stream's current token. */
typedef struct lexlineinfostruct {
    long Line;          /* line of the current token, from 1 */
    char *FileName;     /* innermost file's name; NULL for other streams */
    char *LineText;     /* the current line without its newline */
    long Column;        /* offset of the token's first character in its line, from 0 */
    short Depth;        /* open files of a file stream; 0 for other streams */
    short Kind;         /* 0 string, 1 file, 2 function, 3 by-call */
    char **FlagTab;     /* the object's flag records, or NULL */
    char **TextTab;     /* the object's token texts, or NULL */
} LEXLINEINFO;

/* Last error code of a failing engine call in the calling thread: read and
 * assign it as a variable. A successful call leaves it alone. */
short *LexErrorLocation(void);
#define lexerror (*LexErrorLocation())

/* Objects, handles and errors. */

/* The banner "KORVAN Version 2.0" and an empty line go to the standard
 * error stream at the first call that initialises the engine. LexSetBanner(0),
 * called before any other engine call, turns it off; LexSetBanner(1) back on. */
void LexSetBanner(short show);
/* Initialises the engine (banner once) and sets lexerror to 0. */
void LexInit(short reserved);
/* New object handle for a linked table (kept by pointer), or -3: 7 null
 * or damaged table (a group type the engine does not know), 1 no memory or
 * no free handle. */
short LexSetObject(LEXOBJECT *object);
/* New object handle for an .LLT file, or -3: 7 null name, 5 cannot open,
 * 6 not a sound table file, 1 no memory or no free handle. */
short LexLoadObject(const char *filename);
/* 0, or -3 with 7: invalid handle, or streams still use the object (close
 * them or LexChangeTable them away first). */
short LexFreeObject(short object);
/* The stream's previous object handle, or -3 with 7 (invalid stream or
 * object). A by-call stream's token half built is built again from its
 * first held character with the new table. */
short LexChangeTable(short stream, short object);
/* Text of error code 1..7, else NULL. */
char *LexErrorString(short code);

/* Streams: opening returns a stream handle, or -3 with 7 (invalid object,
 * null or empty name, null function), 5 (file cannot be opened) or 1 (no
 * memory, no free handle or source); nothing is kept on failure. */
short LexInputFile(short object, const char *filename);
short LexInputString(short object, const char *text);
short LexInputFunction(short object, LEXCHARFUNC function);
short LexInputByCall(short object);
/* A string stream over the application's `length` bytes at `data` (NUL
 * bytes are text), never written and not copied whole (the scan moves it
 * a block at a time through the stream's window): the memory must stay
 * until the stream is closed. -3 as above; 7 also for NULL data with a
 * length. */
short LexInputBuffer(short object, const char *data, size_t length);
/* A file stream whose bytes come from `read(context, ...)`, a block at a
 * time (LexLineInfo: Kind 1, FileName NULL). A read below 0 makes the
 * scanning call fail with -3 and lexerror 3, the stream as it was. -3 as
 * above; 7 also for a NULL read. */
short LexInputReader(short object, LEXREADFUNC read, void *context);
/* Mode 0 appends, 1 inserts at the consumption point, 2 replaces what is
 * not consumed. Unconsumed bytes, or -3: 7 not a string stream or a mode
 * other than 0..2, 1 no memory. */
short LexSubmitString(short stream, const char *text, short mode);
/* Nests a file after the current token (where no token matches: before
 * that character, which comes again after the file). 0, or -3: 7 not a
 * file stream or bad name, 5 cannot open, 1 no memory, 2 the current token
 * is an end of input or the characters after it can no longer be given
 * back to the enclosing file (advance first). */
short LexPushFile(short stream, const char *filename);
/* 0, or -3: 7 no open file, 3 the file cannot be positioned at its end. */
short LexCloseFile(short stream);
/* 0, or -3 with 7 (invalid stream). */
short LexCloseStream(short stream);

/* Scanning. Token results: number >= 1, 0 no token matches here, -1 end of
 * input, -3 failure (7 invalid or by-call stream, 1 no memory). Text calls
 * return NULL on failure. AdvanceToken on a by-call stream returns 0 with
 * lexerror 7. Character calls return 0..255, -1 at the end, or -3. */
short ThisToken(short stream);
char *ThisTokenText(short stream);
short NextToken(short stream);
char *NextTokenText(short stream);
short AdvanceToken(short stream);
short ThisChar(short stream);
short AdvanceChar(short stream);
/* Length of the text ThisTokenText / NextTokenText give (it may hold NUL
 * bytes); 0 where those give NULL. */
size_t ThisTokenLength(short stream);
size_t NextTokenLength(short stream);
/* One call per token: scans the current token (the one ThisToken gives,
 * when the classic calls scanned it already), fills the span and moves past
 * it as AdvanceToken does, leaving no token scanned. Returns the token; 0
 * where no token matches (that one character in the span, stepped over as
 * AdvanceChar does); -1 at the end of input (empty span; a nested file's
 * end is left for its parent, as AdvanceToken leaves it); -3 with 7
 * (invalid or by-call stream, NULL span), 1 or the refill's code, the
 * stream as it was. Tokens given to LexSkipTokens are consumed, lines
 * counted, and not returned. */
short LexScan(short stream, LEXSPAN *span);
/* The tokens LexScan consumes without returning; a count of 0 clears them.
 * 0, or -3: 7 invalid or by-call stream, a negative count, NULL tokens
 * with a count, a token number below 1; 1 no memory. */
short LexSkipTokens(short stream, const short *tokens, short count);
/* By-call streams only: token number, 0 more characters needed, -1 end, or
 * -3 (7 not a by-call stream, 1 no memory, -2 no token matches the held
 * characters; they stay held). */
short BuildToken(short stream, short ch);
/* By-call streams only: hands over `size` bytes at once, the same as
 * BuildToken with each byte (as an unsigned char) in turn, stopping after
 * the first call that gives anything but 0. *taken is set to how many bytes
 * were handed over, the stopping byte included (but not after -3 with 1,
 * no memory, where that byte was not held either); the result is that call's
 * (a token number, or -3 with lexerror -2 or 1 as BuildToken gives them),
 * 0 when all `size` bytes were taken and no token is complete. Bytes after
 * *taken are not held: hand them over again after reading the token. The
 * end of input is still BuildToken(stream, -1). A size of 0 gives 0 with
 * *taken 0; -3 with 7 (*taken 0 when taken is not NULL) for what BuildToken
 * refuses, NULL bytes with a size, or NULL taken. */
short BuildTokens(short stream, const char *bytes, size_t size, size_t *taken);

/* Diagnostics. The record is the calling thread's, reused by its next
 * call; NULL with 7 (invalid stream), 1 (no memory) or the refill's code. */
LEXLINEINFO *LexLineInfo(short stream);
/* Writes the stream's buffer positions to the record log; skipped with
 * lexerror 7 for an invalid stream, 3 when the log cannot be opened. */
void ReportPointerPositions(short stream);

#ifdef __cplusplus
}
#endif

#endif
