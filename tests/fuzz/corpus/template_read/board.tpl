[GPIB0]
boardNumber = 0
nameText = "Bench 1"
; comment
[Settings]
Text Line1 = ab
Text Line2 = cd
