# Token texts that need escaping in a C string literal: backslashes and
# double quotes, next to plain and empty texts.
PLUS 1,2 "a\b" \+
QUOTE 3,4 'say "hi"' q
BOTH 5,6 'x\"y\\' b
EMPTY 7,8 "" e
