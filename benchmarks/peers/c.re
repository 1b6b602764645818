/*
 * The C token set of c.lex for re2c (run with -b): the same tokens, token
 * numbers and longest match, over the whole input held in memory and ended
 * by a NUL sentinel (-b rules out re2c's bounds-checked end of input), or
 * with PIECES each piece of it (tally.h) ended by one of its own. No
 * rule reads past a NUL, so the input must hold none; main checks that, as
 * the engine's string stream would stop there too. re2c takes the first of two rules that match
 * the same text, so the keywords precede the identifier and OTHER comes
 * last. White space and comments are consumed without returning, unless -a
 * asks for them.
 */
#include <stddef.h>

#include "CLEXdef.h"
#include "tally.h"

static int keepAll;

/* One token from *cursor, its start in *start; 0 at the end of the input. */
static int Lex(const char **start, const char **cursor)
{
    const char *YYCURSOR = *cursor, *YYMARKER = YYCURSOR;
    int token;
#define SKIP(t) do { if (keepAll) { token = (t); goto done; } goto loop; } while (0)
loop:
    *start = YYCURSOR;
    /*!re2c
        re2c:define:YYCTYPE = "unsigned char";
        re2c:yyfill:enable = 0;

        dig = [0-9];
        exp = [eE] [+-]? dig+;

        "auto"      { token = KW_AUTO; goto done; }
        "break"     { token = KW_BREAK; goto done; }
        "case"      { token = KW_CASE; goto done; }
        "char"      { token = KW_CHAR; goto done; }
        "const"     { token = KW_CONST; goto done; }
        "continue"  { token = KW_CONTINUE; goto done; }
        "default"   { token = KW_DEFAULT; goto done; }
        "do"        { token = KW_DO; goto done; }
        "double"    { token = KW_DOUBLE; goto done; }
        "else"      { token = KW_ELSE; goto done; }
        "enum"      { token = KW_ENUM; goto done; }
        "extern"    { token = KW_EXTERN; goto done; }
        "float"     { token = KW_FLOAT; goto done; }
        "for"       { token = KW_FOR; goto done; }
        "goto"      { token = KW_GOTO; goto done; }
        "if"        { token = KW_IF; goto done; }
        "int"       { token = KW_INT; goto done; }
        "long"      { token = KW_LONG; goto done; }
        "register"  { token = KW_REGISTER; goto done; }
        "return"    { token = KW_RETURN; goto done; }
        "short"     { token = KW_SHORT; goto done; }
        "signed"    { token = KW_SIGNED; goto done; }
        "sizeof"    { token = KW_SIZEOF; goto done; }
        "static"    { token = KW_STATIC; goto done; }
        "struct"    { token = KW_STRUCT; goto done; }
        "switch"    { token = KW_SWITCH; goto done; }
        "typedef"   { token = KW_TYPEDEF; goto done; }
        "union"     { token = KW_UNION; goto done; }
        "unsigned"  { token = KW_UNSIGNED; goto done; }
        "void"      { token = KW_VOID; goto done; }
        "volatile"  { token = KW_VOLATILE; goto done; }
        "while"     { token = KW_WHILE; goto done; }
        [ \t\n\v\f\r]+                    { SKIP(WHITESPACE); }
        "//" [^\n\x00]*                       { SKIP(LINECOMMENT); }
        "/*" ([^*\x00] | "*"+ [^*/\x00])* "*"+ "/" { SKIP(BLOCKCOMMENT); }
        [A-Za-z_][A-Za-z0-9_]*            { token = IDENTIFIER; goto done; }
        dig+ [uUlL]*                      { token = INTEGER; goto done; }
        "0" [xX] [0-9a-fA-F]+ [uUlL]*     { token = HEXNUMBER; goto done; }
        (dig+ "." dig* | "." dig+) exp? [fFlL]? | dig+ exp [fFlL]?  { token = FLOATNUMBER; goto done; }
        ("L" | "u" | "U" | "u8")? ["] ([^"\\\n\x00] | "\\" [^\n\x00])* ["]  { token = STRING; goto done; }
        ("L" | "u" | "U")? ['] ([^'\\\n\x00] | "\\" [^\n\x00])* [']         { token = CHARCONST; goto done; }
        "["    { token = LBRACKET; goto done; }
        "]"    { token = RBRACKET; goto done; }
        "("    { token = LPAREN; goto done; }
        ")"    { token = RPAREN; goto done; }
        "{"    { token = LBRACE; goto done; }
        "}"    { token = RBRACE; goto done; }
        "."    { token = DOT; goto done; }
        "->"   { token = ARROW; goto done; }
        "++"   { token = INCREMENT; goto done; }
        "--"   { token = DECREMENT; goto done; }
        "&"    { token = AMPERSAND; goto done; }
        "*"    { token = STAR; goto done; }
        "+"    { token = PLUS; goto done; }
        "-"    { token = MINUS; goto done; }
        "~"    { token = TILDE; goto done; }
        "!"    { token = BANG; goto done; }
        "/"    { token = SLASH; goto done; }
        "%"    { token = PERCENT; goto done; }
        "<<"   { token = SHIFTLEFT; goto done; }
        ">>"   { token = SHIFTRIGHT; goto done; }
        "<"    { token = LESS; goto done; }
        ">"    { token = GREATER; goto done; }
        "<="   { token = LESSEQUAL; goto done; }
        ">="   { token = GREATEREQUAL; goto done; }
        "=="   { token = EQUALEQUAL; goto done; }
        "!="   { token = NOTEQUAL; goto done; }
        "^"    { token = CARET; goto done; }
        "|"    { token = BAR; goto done; }
        "&&"   { token = ANDAND; goto done; }
        "||"   { token = OROR; goto done; }
        "?"    { token = QUESTION; goto done; }
        ":"    { token = COLON; goto done; }
        ";"    { token = SEMICOLON; goto done; }
        "..."  { token = ELLIPSIS; goto done; }
        "="    { token = ASSIGN; goto done; }
        "*="   { token = STARASSIGN; goto done; }
        "/="   { token = SLASHASSIGN; goto done; }
        "%="   { token = PERCENTASSIGN; goto done; }
        "+="   { token = PLUSASSIGN; goto done; }
        "-="   { token = MINUSASSIGN; goto done; }
        "<<="  { token = SHLASSIGN; goto done; }
        ">>="  { token = SHRASSIGN; goto done; }
        "&="   { token = ANDASSIGN; goto done; }
        "^="   { token = XORASSIGN; goto done; }
        "|="   { token = ORASSIGN; goto done; }
        ","    { token = COMMA; goto done; }
        "#"    { token = HASH; goto done; }
        "##"   { token = HASHHASH; goto done; }
        [^\n\x00]  { token = OTHER; goto done; }
        "\x00"     { return 0; }
    */
done:
    *cursor = YYCURSOR;
    return token;
}

#ifdef PIECES
/* Every token of a piece up to its sentinel. */
static int ScanPiece(char *piece, size_t length, void *context)
{
    Tally *tally = (Tally *)context;
    const char *cursor, *start;
    int t;
    (void)length;
    for (cursor = piece; (t = Lex(&start, &cursor)) > 0;)
        TallyAdd(tally, t, start, (size_t)(cursor - start));
    return 0;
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
    if (!ParseOptions(argc, argv, 1, &options)) {
        fprintf(stderr, "usage: re2c_c [-t] [-a] INPUT\n");
        return 2;
    }
    keepAll = options.all;
    /* ReadWhole terminates the text with the NUL that serves as sentinel. */
    text = ReadWhole(options.input, &length);
    if (strlen(text) != length) {
        fprintf(stderr, "re2c_c: %s holds a NUL byte\n", options.input);
        return 2;
    }
    TallyInit(&tally, &options);
#ifdef PIECES
    ForEachPiece(text, length, ScanPiece, &tally);
#else
    {
        const char *cursor, *start;
        int t;
        for (cursor = text; (t = Lex(&start, &cursor)) > 0;)
            TallyAdd(&tally, t, start, (size_t)(cursor - start));
    }
#endif
    TallyPrint(&tally);
    free(text);
    return 0;
}
