# Two tables from one file; the second continues the token numbers.
ONE	1
TWO	2
%START S2
THREE	3
STARRED	(A*)*B
