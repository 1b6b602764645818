/* Walks the generated tables over whole strings with the transition lookup
 * and checks the token, anchors and object fields each table was built for.
 * Compiled as C99 (walk.c) and as C++ (walk.cpp). */
#include <stdio.h>
#include <string.h>

#include "KWdef.h"
#include "KWtab.h"
#include "ANdef.h"
#include "ANtab.h"
#include "S1def.h"
#include "S1tab.h"
#include "S2def.h"
#include "S2tab.h"
#include "BASICdef.h"
#include "BASICtab.h"

static int failures = 0;

/* The state after the whole of `text`, or 0 when some character has no
 * transition. */
static short Walk(const LEXOBJECT *object, const char *text)
{
    short state = (short)object->FirstLex;
    size_t i;
    for (i = 0; i < strlen(text) && state != 0; ++i)
        state = LexNextState(object, state, (short)(unsigned char)text[i]);
    return state;
}

/* The token the table accepts for exactly `text`: -1 when it cannot be read
 * to its end, 0 when its end state accepts nothing. */
static void Expect(const char *table, const LEXOBJECT *object, const char *text, int token, int left, int right)
{
    short state = Walk(object, text);
    int got = state == 0 ? -1 : object->Node[state].token;
    int l = state == 0 ? 0 : object->Node[state].left_anchor;
    int r = state == 0 ? 0 : object->Node[state].right_anchor;
    if (got != token || l != left || r != right) {
        printf("%s \"%s\": token %d L%d R%d, expected %d L%d R%d\n", table, text, got, l, r, token, left, right);
        ++failures;
    }
}

static void Check(const char *what, long got, long expected);

/* One transition from a numbered state. */
static void Step(const LEXOBJECT *object, short state, short ch, short expected)
{
    short got = LexNextState(object, state, ch);
    if (got != expected) {
        printf("BASIC state %d char %d: %d, expected %d\n", state, ch, got, expected);
        ++failures;
    }
}

static void Check(const char *what, long got, long expected)
{
    if (got != expected) {
        printf("%s: %ld, expected %ld\n", what, got, expected);
        ++failures;
    }
}

int main(void)
{
    /* case-insensitive: input is upper-cased before each lookup */
    Expect("KW", &KWObject, "IF", IF, 0, 0);
    Expect("KW", &KWObject, "if", IF, 0, 0);
    Expect("KW", &KWObject, "then", THEN, 0, 0);
    Expect("KW", &KWObject, "IFFY", ID, 0, 0);
    Expect("KW", &KWObject, "THE", ID, 0, 0);
    Expect("KW", &KWObject, "x1", ID, 0, 0);
    Expect("KW", &KWObject, "2024", NUM, 0, 0);
    Expect("KW", &KWObject, "1A", -1, 0, 0);
    Expect("KW", &KWObject, "+", ADD, 0, 0);
    Expect("KW", &KWObject, "++", -1, 0, 0);
    Expect("KW", &KWObject, " \t\r\f ", WS, 0, 0);
    Expect("KW", &KWObject, "\n", -1, 0, 0);
    Expect("KW", &KWObject, "", 0, 0, 0);
    Check("KW StartToken", KWObject.StartToken, TK_KW_START_TOKEN);
    Check("KW tokens", TK_KW_MAX_TOKEN - TK_KW_START_TOKEN, 5);
    Check("KW CaseSensitive", KWObject.CaseSensitive, 0);
    Check("KW end of input", LexNextState(&KWObject, 1, -1), 0);

    /* case-sensitive, static, token base 50 */
    Expect("AN", &ANObject, "word", WORD, 0, 0);
    Expect("AN", &ANObject, "Word", -1, 0, 0);
    Expect("AN", &ANObject, "label:", LABEL, 1, 0);
    Expect("AN", &ANObject, "end.", LAST, 0, 1);
    Check("AN first token", WORD, 50);
    Check("AN StartToken", ANObject.StartToken, 50);
    Check("AN CaseSensitive", ANObject.CaseSensitive, 1);
    Check("AN FirstLex", ANObject.FirstLex, 1);

    /* two sections of one file */
    Expect("S1", &S1Object, "1", ONE, 0, 0);
    Expect("S1", &S1Object, "3", -1, 0, 0);
    Expect("S2", &S2Object, "3", THREE, 0, 0);
    Expect("S2", &S2Object, "B", STARRED, 0, 0);
    Expect("S2", &S2Object, "AAAB", STARRED, 0, 0);
    Expect("S2", &S2Object, "AAA", 0, 0, 0);
    Check("S2 StartToken", S2Object.StartToken, 3);
    Check("S2 range", TK_S2_START_TOKEN * 10 + TK_S2_MAX_TOKEN, 34);
    Check("S1 range", TK_S1_START_TOKEN * 10 + TK_S1_MAX_TOKEN, 12);

    /* The demo's BASIC table: its groups of each encoding where the
     * construction order puts them. */
    Check("BASIC rows", (long)(sizeof BASICTable / sizeof BASICTable[0]), 114);
    Check("BASIC state 1 group", BASICTable[1].table_item_start, 1);
    Check("BASIC state 42 group", BASICTable[42].table_item_start, 111);
    Check("BASIC state 33 group", BASICTable[33].table_item_start, 186);
    Check("BASIC state 1 size", BASIC_tab[4], 106);
    Step(&BASICObject, 1, 9, 3);
    Step(&BASICObject, 1, 10, 4);
    Step(&BASICObject, 1, 13, 3);
    Step(&BASICObject, 1, 20, 2);
    Step(&BASICObject, 3, 32, 112);
    Step(&BASICObject, 3, 10, 0);
    Step(&BASICObject, 3, 74, 0);
    Step(&BASICObject, 42, 73, 43);
    Step(&BASICObject, 42, 105, 43);
    Step(&BASICObject, 33, 36, 50);
    Step(&BASICObject, 33, 40, 0);
    Step(&BASICObject, 33, 73, 51);
    Step(&BASICObject, 33, 95, 50);
    Step(&BASICObject, 33, 96, 0);
    Step(&BASICObject, 33, 20, 0);
    Expect("BASIC", &BASICObject, "print", KW_PRINT, 0, 0);
    Expect("BASIC", &BASICObject, "PRINTER", IDENTIFIER, 0, 0);
    Expect("BASIC", &BASICObject, "1.5E-3", EXPONENT, 0, 0);

    if (failures == 0)
        printf("all tables read as built\n");
    return failures == 0 ? 0 : 1;
}
