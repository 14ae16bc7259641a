' COLOR on an EGA in its monochrome mode: a background shows only as reverse video.
DEF SEG = 0: PRINT "BIOS mode"; PEEK(&H449)
COLOR 7, 1: PRINT "A";
COLOR 0, 7: PRINT "B";
COLOR 1, 7: PRINT "C";
COLOR 15, 0: PRINT "D";
COLOR 16, 0: PRINT "E"
COLOR 7, 0
FOR column = 1 TO 5: PRINT HEX$(SCREEN(2, column, 1)); " "; : NEXT
