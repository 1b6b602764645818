# Identifiers, numbers and keywords; the keywords come after the identifier,
# so on the same text they win.
ID	[A-Z][A-Z0-9]*
NUM	[0-9]+
IF	IF
THEN	THEN
WS	[]+
ADD	\+
