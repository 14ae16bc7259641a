' Files opened on the printers; what LPT1 printed is expected/LPRFILE.prn.
ON ERROR GOTO Failed
' RANDOM at width 255: a carriage return goes out without its line feed, and so does the line
' end of PRINT #.
OPEN "LPT1:" FOR RANDOM AS #1
WIDTH #1, 255
PRINT #1, "random"; CHR$(13); "bare";
PRINT "RANDOM: LPOS"; LPOS(1)
PRINT #1, ""
PRINT #1, STRING$(90, "r")
CLOSE #1
' BIN: CHR$(13) alone, no wrap, the head still moves; the lower-case option is accepted.
OPEN "lpt1:bin" FOR OUTPUT AS #1
PRINT #1, "bin"; CHR$(13); "x";
PRINT "BIN after a carriage return and x: LPOS"; LPOS(1)
PRINT #1, STRING$(85, "b");
PRINT "BIN after 85 more: LPOS"; LPOS(1)
' (PRINT # put them on a line of their own first: they did not fit the record's width.)
CLOSE #1
' Plain OUTPUT: WRITE # and PRINT # with the printer's line discipline, at WIDTH "LPT1:"'s width.
WIDTH "LPT1:", 12
OPEN "LPT1: " FOR OUTPUT AS #3
PRINT "WIDTH #3 is 12: LPOS"; LPOS(1)
' The head stands past the width, so even an empty item starts a new line first.
PRINT #3, ""
WRITE #3, "w", 1
PRINT #3, "0123456789abcdef"
CLOSE #3
WIDTH "LPT1:", 80
' LPRINT and a file on LPT1 share the print head.
OPEN "LPT1:" FOR OUTPUT AS #4
LPRINT "ab";
PRINT #4, "cd";
PRINT "LPRINT ab then PRINT #4 cd: LPOS"; LPOS(0)
LPRINT
CLOSE
' What OPEN refuses.
PRINT "LPT1:BINARY": OPEN "LPT1:BINARY" FOR OUTPUT AS #1
PRINT "LPT1:x": OPEN "LPT1:x" FOR OUTPUT AS #1
PRINT "INPUT": OPEN "LPT1:" FOR INPUT AS #1
PRINT "APPEND": OPEN "LPT1:" FOR APPEND AS #1
PRINT "open #1:"; FREEFILE
' What a printer cannot do.
OPEN "LPT1:" FOR RANDOM AS #1
PRINT "EOF": PRINT EOF(1)
PRINT "LOC": PRINT LOC(1)
PRINT "LOF": PRINT LOF(1)
PRINT "INPUT$": PRINT INPUT$(1, #1)
CLOSE #1
' Nothing is attached to LPT2: DOS's critical error "not ready" on the printer.
OPEN "LPT2:" FOR OUTPUT AS #2
PRINT "PRINT #2": PRINT #2, "lost"
CLOSE #2
' With no parallel port for LPT2 in the BIOS data area the printer is unavailable.
DEF SEG = &H40: POKE 10, 0: POKE 11, 0: DEF SEG
PRINT "OPEN LPT2:": OPEN "LPT2:" FOR OUTPUT AS #2
PRINT "open #2:"; FREEFILE
' Nor for LPT1: LPRINT opens it again after the CLOSE above.
DEF SEG = &H40: POKE 8, 0: POKE 9, 0: DEF SEG
PRINT "LPRINT": LPRINT "lost"
END
Failed:
PRINT " error"; ERR; "ERDEV"; ERDEV; "ERDEV$ "; CHR$(34); ERDEV$; CHR$(34)
RESUME NEXT
