/* Edge cases for the C lexers: all of them must cut this file the same way. */
#define CAT(a, b) a ## b ## _x #a
#include <stdio.h>
iffy int32 do_it double doubles _Bool __attribute__ sizeof(x) whilex
a+++b a---b a->b a-->b a<<=1 a>>=2 a<<b a>>b a<=b a>=b a==b a!=b a&&b a||b a&=b a^=b a|=b
x ... .. . .5 1. 1.5 1e5 1e 1e+ 1.5e+3f 2.E-7L 0x 0xFFul 0XabcLL 07 09 1uLL 3.f .e1 1..2
"str" "esc \" \\ \n" u8"x" L"wide" U"u" u"v" L'a' '\'' 'ab' "/* no */" "// no" "" ''
"unterminated
'unterminated
/* a ** b */ /***/ /**/ /* x */*/ /* multi
line
 comment */ // line comment \
next line
x = y /*/ still comment */;
@ $ ` \ é	tabcr
vtffend
/* unterminated at the end
"also