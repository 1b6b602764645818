/*
 * The demo's BASIC token set for re2c (run with -b -c): the same tokens,
 * numbers and longest match, over the whole input held in memory and ended
 * by a NUL sentinel that no rule reads past (so the input holds no NUL,
 * which main checks). Letters match in either case
 * (single-quoted strings and classes with both cases), as the KORVAN table
 * folds letters to upper case. The line-start directive exists only in the
 * condition for a token that begins a line; where two rules match the same
 * text the first one wins, so it and the keywords precede the identifier.
 */
#include <stddef.h>

#include "BASICdef.h"
#include "tally.h"

/*!types:re2c*/

/* One token from *cursor; 0 at the end of the input, -2 where no token
 * matches. */
static int Lex(const char *start, const char **cursor)
{
    const char *YYCURSOR = *cursor, *YYMARKER = YYCURSOR;
    int condition = (YYCURSOR == start || YYCURSOR[-1] == '\n') ? yycLINESTART : yycINLINE;
    int token;
#define YYGETCONDITION() condition
#define YYSETCONDITION(c) (condition = (c))
    /*!re2c
        re2c:define:YYCTYPE = "unsigned char";
        re2c:yyfill:enable = 0;

        ws       = [ \t\f\r]+;
        dig      = [0-9];
        fraction = dig+ "." dig* | "." dig+;

        <LINESTART> [^\n\x00] 'INCLUDE'       { token = INCLUDE; goto done; }
        <LINESTART, INLINE> 'ABS'         { token = KW_ABS; goto done; }
        <LINESTART, INLINE> 'AND'         { token = KW_AND; goto done; }
        <LINESTART, INLINE> 'AS'          { token = KW_AS; goto done; }
        <LINESTART, INLINE> 'ASC'         { token = KW_ASC; goto done; }
        <LINESTART, INLINE> 'AT'          { token = KW_AT; goto done; }
        <LINESTART, INLINE> 'ATN'         { token = KW_ATN; goto done; }
        <LINESTART, INLINE> 'BEEP'        { token = KW_BEEP; goto done; }
        <LINESTART, INLINE> 'NEXT'        { token = KW_NEXT; goto done; }
        <LINESTART, INLINE> 'STEP'        { token = KW_STEP; goto done; }
        <LINESTART, INLINE> 'PRINT'       { token = KW_PRINT; goto done; }
        <LINESTART, INLINE> 'END'         { token = KW_END; goto done; }
        <LINESTART, INLINE> 'PROGRAM'     { token = KW_PROGRAM; goto done; }
        <LINESTART, INLINE> ws            { token = WHITESPACE; goto done; }
        <LINESTART, INLINE> "\n"          { token = NEWLINE; goto done; }
        <LINESTART, INLINE> [A-Za-z$_][A-Za-z0-9$_]*       { token = IDENTIFIER; goto done; }
        <LINESTART, INLINE> ["] [^"\n\x00]* ["]? | ['] [^'\n\x00]* [']?  { token = STRING; goto done; }
        <LINESTART, INLINE> dig+          { token = INTEGER; goto done; }
        <LINESTART, INLINE> fraction      { token = DECIMAL; goto done; }
        <LINESTART, INLINE> fraction 'E' "-"? dig+         { token = EXPONENT; goto done; }
        <LINESTART, INLINE> ":"           { token = COLON; goto done; }
        <LINESTART, INLINE> ";"           { token = SEMICOLON; goto done; }
        <LINESTART, INLINE> "#" | "<>"    { token = NOTEQUAL; goto done; }
        <LINESTART, INLINE> "<"           { token = LESS; goto done; }
        <LINESTART, INLINE> ">"           { token = GREATER; goto done; }
        <LINESTART, INLINE> "<=" | "=<"   { token = LESSEQUAL; goto done; }
        <LINESTART, INLINE> ">=" | "=>"   { token = GREATEREQUAL; goto done; }
        <LINESTART, INLINE> "="           { token = EQUAL; goto done; }
        <LINESTART, INLINE> "@"           { token = ATSIGN; goto done; }
        <LINESTART, INLINE> "^"           { token = CARET; goto done; }
        <LINESTART, INLINE> "*"           { token = STAR; goto done; }
        <LINESTART, INLINE> "%"           { token = PERCENT; goto done; }
        <LINESTART, INLINE> "("           { token = LPAREN; goto done; }
        <LINESTART, INLINE> ")"           { token = RPAREN; goto done; }
        <LINESTART, INLINE> "-"           { token = MINUS; goto done; }
        <LINESTART, INLINE> "+"           { token = PLUS; goto done; }
        <LINESTART, INLINE> "["           { token = LBRACKET; goto done; }
        <LINESTART, INLINE> "]"           { token = RBRACKET; goto done; }
        <LINESTART, INLINE> ","           { token = COMMA; goto done; }
        <LINESTART, INLINE> "."           { token = POINT; goto done; }
        <LINESTART, INLINE> "/"           { token = SLASH; goto done; }
        <LINESTART, INLINE> "\\"          { token = BACKSLASH; goto done; }
        <LINESTART, INLINE> "?"           { token = QUESTION; goto done; }
        <LINESTART, INLINE> "{"           { token = LBRACE; goto done; }
        <LINESTART, INLINE> "}"           { token = RBRACE; goto done; }
        <LINESTART, INLINE> "|"           { token = BAR; goto done; }
        <LINESTART, INLINE> "&"           { token = AMPERSAND; goto done; }
        <LINESTART, INLINE> "!"           { token = BANG; goto done; }
        <LINESTART, INLINE> "~"           { token = TILDE; goto done; }
        <LINESTART, INLINE> "`"           { token = BACKQUOTE; goto done; }
        <LINESTART, INLINE> "\x00"        { return 0; }
        <LINESTART, INLINE> *             { return -2; }
    */
done:
    *cursor = YYCURSOR;
    return token;
}

#ifdef PIECES
/* Every token of a piece up to its sentinel, the piece's start being a line
 * start; 1 where no token matches. */
static int ScanPiece(char *piece, size_t length, void *context)
{
    Tally *tally = (Tally *)context;
    const char *cursor, *before;
    int t;
    (void)length;
    for (cursor = piece; before = cursor, (t = Lex(piece, &cursor)) > 0;)
        TallyAdd(tally, t, before, (size_t)(cursor - before));
    return t != 0;
}
#endif

/* The whole input, or with PIECES each piece of it in order (tally.h),
 * each ended by its own sentinel. */
int main(int argc, char **argv)
{
    Options options;
    Tally tally;
    size_t length;
    char *text;
    int t;
    if (!ParseOptions(argc, argv, 1, &options)) {
        fprintf(stderr, "usage: re2c_count [-t] INPUT\n");
        return 2;
    }
    /* ReadWhole terminates the text with the NUL that serves as sentinel. */
    text = ReadWhole(options.input, &length);
    if (strlen(text) != length) {
        fprintf(stderr, "re2c_count: %s holds a NUL byte\n", options.input);
        return 2;
    }
    TallyInit(&tally, &options);
#ifdef PIECES
    t = ForEachPiece(text, length, ScanPiece, &tally) == 0 ? 0 : -2;
#else
    {
        const char *cursor, *before;
        for (cursor = text; before = cursor, (t = Lex(text, &cursor)) > 0;)
            TallyAdd(&tally, t, before, (size_t)(cursor - before));
    }
#endif
    TallyPrint(&tally);
    if (t != 0) {
        fprintf(stderr, "re2c_count: no token matches\n");
        return 1;
    }
    free(text);
    return 0;
}
