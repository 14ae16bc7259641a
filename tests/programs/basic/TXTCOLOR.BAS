' COLOR in a text mode: the attribute of what is written next, read back with SCREEN(r, c, 1).
ON ERROR GOTO refused
COLOR 31, 1: LOCATE 1, 1: PRINT "A";
COLOR 14, 9: PRINT "B";
COLOR , 4: PRINT "C";
COLOR 2: PRINT "D";
' A border on an enhanced monitor is checked, and changes nothing.
DEF SEG = &H40: before = PEEK(&H66)
COLOR 7, 0, 15: PRINT "E"
LOCATE 20, 1: PRINT "palette byte kept:"; PEEK(&H66) = before: LOCATE 2, 1
FOR column = 1 TO 5: PRINT HEX$(SCREEN(1, column, 1)); " "; : NEXT: PRINT
' What COLOR writes with stays with the text written before.
COLOR 7, 0
PRINT HEX$(SCREEN(1, 1, 1))
COLOR 32
COLOR , 16
COLOR , , 16
COLOR 256
COLOR -1
COLOR
END
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
