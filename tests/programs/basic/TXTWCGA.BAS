' WIDTH on a CGA: 40 and 80 columns, no taller screen.
ON ERROR GOTO refused
DEF SEG = 0
WIDTH 40
WIDTH , 43
PRINT "mode"; PEEK(&H449); "columns"; PEEK(&H44A)
WIDTH 80, 50
PRINT "mode"; PEEK(&H449); "columns"; PEEK(&H44A)
WIDTH 80
PRINT "mode"; PEEK(&H449); "columns"; PEEK(&H44A)
END
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
