' WIDTH between the text records on a VGA: the BIOS's mode, columns and rows after each.
ON ERROR GOTO refused
DEF SEG = 0
GOSUB show
WIDTH 40: GOSUB show
WIDTH 80, 43: GOSUB show
WIDTH , 50: GOSUB show
WIDTH 40, 25: GOSUB show
' Refused: the screen stays as it was.
WIDTH 50
WIDTH , 30
WIDTH 256
GOSUB show
' Omitted values are the current ones; the same dimensions change nothing.
WIDTH 40: GOSUB show
END
show:
PRINT "mode"; PEEK(&H449); "columns"; PEEK(&H44A); "rows"; PEEK(&H484) + 1
RETURN
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
