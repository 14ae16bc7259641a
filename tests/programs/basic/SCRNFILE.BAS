' SCRN: as a file writes on the screen, lines ended by a carriage return alone.
OPEN "SCRN:" FOR OUTPUT AS #1
PRINT #1, "on SCRN:"; 1
WRITE #1, "w", 2
CLOSE #1
PRINT "console"
