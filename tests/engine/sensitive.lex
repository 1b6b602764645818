# Engine tests: a case-sensitive lexer, where lower and upper case differ.
%OPTION C Y
S_LOWER     [a-z]+
S_UPPER     [A-Z]+
S_BLANK     []+
