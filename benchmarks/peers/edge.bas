xINCLUDE
 #INCLUDE yINCLUDEs
#INCLUDE
#includeX
1.E5 1.e-x .5e3 1.5E- .e5 x.1.2
"abc
'ab"c
  stepS step STEP ate atn9 asc as progra programs
=<=>=<>#<<=
@INCLUDE@	end$ $x _1 "	"
	INCLUDE
1INCLUDE
