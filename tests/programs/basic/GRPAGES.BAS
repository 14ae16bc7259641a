' SCREEN's pages: SCREEN 7, , 1, 0 writes to page 1 while page 0 is shown.
ON ERROR GOTO refused
DEF SEG = 0
SCREEN 7, , 1, 0
LOCATE 1, 1: PRINT "on page 1";
r$ = "shown" + STR$(PEEK(&H462)) + ", page 1 reads" + STR$(SCREEN(1, 1))
SCREEN , , 0
r$ = r$ + CHR$(13) + "page 0 reads" + STR$(SCREEN(1, 1))
SCREEN , , 1, 1
r$ = r$ + CHR$(13) + "shown" + STR$(PEEK(&H462)) + " reads" + STR$(SCREEN(1, 1))
' A page above the mode's highest is refused and the mode stays.
SCREEN 7, , 8
SCREEN 1, , 1
r$ = r$ + CHR$(13) + "mode" + STR$(PEEK(&H449))
SCREEN 0
' A mode change without pages starts on page 0.
SCREEN , , 3: SCREEN 0, 0
r$ = r$ + CHR$(13) + "text page" + STR$(PEEK(&H462))
SCREEN 0, 1: WIDTH 80
PRINT r$
PRINT e$
END
refused:
e$ = e$ + "error" + STR$(ERR) + " in line" + STR$(ERL) + " "
RESUME NEXT
