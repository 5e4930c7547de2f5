; Boards of bench 4, kept by hand.
; Only LF ends these lines.
stray = an entry before any section belongs to none

[Settings]
mode = 2
[gpib40]
boardNumber = 40

   [ gpib4 ]   the left rack
; the board itself
boardNumber = 4
	prop14	=	3  	
PROP4B = 0x1F
prop4C = 7 ; a comment after a value is part of it
nameText = "  Left rack = GPIB  "
addressText Line1 = "192.168."
addressText Line2 = 0.4
prop57 = -2
prop49 = 0x7FFFFFFF
[]
byte109 = 9
[not closed
byte110 = 200
= 5
a line without an equals sign
prop52 =
prop53 = "
prop54 = "5"
prop4B = 99
[other]
prop59 = 77
nameText =
[GPIB4]
boardNumber = 5
prop5A = 99
[last]
keep = me
; the end, without a line end