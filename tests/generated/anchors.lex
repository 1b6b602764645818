# Case-sensitive words, a label that must start a line and a sentence end
# that must end one.
WORD	[a-z]+
LABEL	$[a-z]+:
LAST	[a-z]+\.$
