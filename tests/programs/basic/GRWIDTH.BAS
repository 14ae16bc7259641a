' WIDTH in the graphics modes switches records, and to text where the mode has no such width.
ON ERROR GOTO refused
DEF SEG = 0
SCREEN 1: WIDTH 80: GOSUB show
WIDTH 40: GOSUB show
SCREEN 7: WIDTH 80: GOSUB show
WIDTH 40: GOSUB show
SCREEN 9: WIDTH 80, 43: GOSUB show
WIDTH 40, 25: GOSUB show
SCREEN 12: WIDTH 80, 60: GOSUB show
SCREEN 13: WIDTH 80: GOSUB show
' SCREEN keeps the rows of the text records.
WIDTH 80, 43: SCREEN 0, 0: GOSUB show
SCREEN 0, 1: GOSUB show
WIDTH 40, 25: SCREEN 0, 1: GOSUB show
SCREEN 1, 1: GOSUB show
END
show:
PRINT "BIOS mode"; PEEK(&H449); "columns"; PEEK(&H44A); "rows"; PEEK(&H484) + 1
RETURN
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
