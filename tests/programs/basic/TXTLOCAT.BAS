' LOCATE: the position, the cursor's shape, the row of the key line; CSRLIN and POS.
ON ERROR GOTO refused
DEF SEG = &H40
LOCATE 3, 5: PRINT "row 3 column 5"; : PRINT CSRLIN; POS(0)
LOCATE , 20: PRINT "column 20 of row"; CSRLIN
' A full line: the next character goes to the next row, the column to come is 1.
LOCATE 6, 1: PRINT STRING$(80, "="); : r = CSRLIN: p = POS(0)
' On the window's last row the next character scrolls, and stays on that row.
LOCATE 24, 1: PRINT STRING$(80, "-"); : last = CSRLIN
LOCATE 7, 1: PRINT "after a full line"; r; p; "and on the last row"; last
' Start alone: both stop lines follow it; start and stop as given.
LOCATE 8, 1, 1, 3: PRINT "shape"; PEEK(&H61); PEEK(&H60)
LOCATE 9, 1, 1, 2, 6: PRINT "shape"; PEEK(&H61); PEEK(&H60)
' Hidden: the start line's bit 5.
LOCATE 10, 1, 0: PRINT "hidden"; PEEK(&H61) AND &H20
' The cursor part is kept when the position is refused.
LOCATE 0, 1, 1, 5, 7
PRINT "kept"; PEEK(&H61); PEEK(&H60)
KEY ON
LOCATE 25, 1: PRINT "not here"
KEY OFF
LOCATE 25, 1: PRINT "row 25 while the key line is off";
LOCATE 15, 1
LOCATE 0, 1
LOCATE , 81
LOCATE 1, 0
LOCATE , , 2
LOCATE , , , 32
LOCATE , , , , 7
LOCATE 256, 1
LOCATE -1
END
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
