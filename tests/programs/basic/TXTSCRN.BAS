' SCREEN(row, column [, z]): the character, or the attribute, of a cell of the active page.
ON ERROR GOTO refused
LOCATE 2, 3: PRINT "Az";
PRINT SCREEN(2, 3); SCREEN(2, 4); SCREEN(2, 3, 1); SCREEN(2, 3, 0)
' A cell whose character code is 0 reads as a blank.
DEF SEG = &HB800: POKE 160 * 4, 0
PRINT SCREEN(5, 1)
' The cursor is where it was.
LOCATE 4, 7: x = SCREEN(20, 20): r = CSRLIN: c = POS(0): PRINT r; c
PRINT SCREEN(25, 80)
PRINT SCREEN(0, 1)
PRINT SCREEN(1, 0)
PRINT SCREEN(26, 1)
PRINT SCREEN(1, 81)
END
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
