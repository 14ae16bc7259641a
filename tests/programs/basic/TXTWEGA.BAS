' WIDTH on an EGA: 43 rows, but not 50.
ON ERROR GOTO refused
DEF SEG = 0
WIDTH , 43
PRINT "mode"; PEEK(&H449); "rows"; PEEK(&H484) + 1
WIDTH , 50
PRINT "mode"; PEEK(&H449); "rows"; PEEK(&H484) + 1
END
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
