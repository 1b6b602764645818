/*
 * KORVAN engine: the public face of the run-time lexical analyser.
 *
 * An application hands the engine a compiled table (the LEXOBJECT of a
 * generated <prefix>tab.h, or an .LLT file), opens input streams on it and
 * pulls tokens. Valid C (C99) and C++. Handles, token numbers and character
 * codes are 16-bit signed; a failing call returns -3 (or NULL) and leaves the
 * reason in lexerror.
 */
#ifndef KORVAN_H
#define KORVAN_H

#define KORVAN_DONE 1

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
 * 32767 do not fit the result. A group of unknown type is a fatal
 * table error (error code 4 through the error-handler stack). */
short LexNextState(const LEXOBJECT *object, short state, short ch);

/* Character function of a function stream: next code 0..255, or -1 at the end. */
typedef short (*LEXCHARFUNC)(void);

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

/* Last error code of a failing engine call. */
extern short lexerror;

/* Objects, handles and errors. */
void LexInit(short reserved);
short LexSetObject(LEXOBJECT *object);
short LexLoadObject(const char *filename);
short LexFreeObject(short object);
short LexChangeTable(short stream, short object);
char *LexErrorString(short code);

/* Streams. */
short LexInputFile(short object, const char *filename);
short LexInputString(short object, const char *text);
short LexInputFunction(short object, LEXCHARFUNC function);
short LexInputByCall(short object);
short LexSubmitString(short stream, const char *text, short mode);
short LexPushFile(short stream, const char *filename);
short LexCloseFile(short stream);
short LexCloseStream(short stream);

/* Scanning. */
short ThisToken(short stream);
char *ThisTokenText(short stream);
short NextToken(short stream);
char *NextTokenText(short stream);
short AdvanceToken(short stream);
short ThisChar(short stream);
short AdvanceChar(short stream);
short BuildToken(short stream, short ch);

/* Diagnostics. */
LEXLINEINFO *LexLineInfo(short stream);
void ReportPointerPositions(short stream);

#ifdef __cplusplus
}
#endif

#endif
