' CLS in a graphics mode without a viewport: 0 and no argument clear the whole screen, 2 the
' text window, 1 the graphics; the characters are read back with SCREEN(r, c).
SCREEN 1
KEY ON
LOCATE 1, 1: PRINT "top";
VIEW PRINT 3 TO 5
LOCATE 4, 1: PRINT "window";
CLS 2
r$ = "CLS 2:" + STR$(SCREEN(1, 1)) + STR$(SCREEN(4, 1)) + STR$(CSRLIN)
VIEW PRINT
CLS 1
r$ = r$ + CHR$(13) + "CLS 1:" + STR$(SCREEN(1, 1)) + STR$(CSRLIN)
LOCATE 1, 1: PRINT "top";
CLS
r$ = r$ + CHR$(13) + "CLS:" + STR$(SCREEN(1, 1)) + STR$(CSRLIN)
LOCATE 1, 1: PRINT "top";
CLS 0
r$ = r$ + CHR$(13) + "CLS 0:" + STR$(SCREEN(1, 1)) + STR$(CSRLIN)
SCREEN 0: WIDTH 80
PRINT r$
