' SCREEN's pages in a text mode: the active page is written while the visual one is shown.
LOCATE 1, 1: PRINT "page zero";
SCREEN 0, , 1, 0
LOCATE 1, 1: PRINT "page one";
a = SCREEN(1, 6)
DEF SEG = 0: shown = PEEK(&H462)
SCREEN , , 0, 0
b = SCREEN(1, 6)
LOCATE 3, 1: PRINT a; b; shown
