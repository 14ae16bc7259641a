' BSAVE and BLOAD: the 7-byte header (FDh, segment, offset, length), ".BAS" given to a name
' without an extension, the saved segment kept by BLOAD without an offset, DEF SEG's with one.
ON ERROR GOTO trouble
DEF SEG = &HB900
FOR i = 0 TO 4: POKE i, 11 * (i + 1): NEXT
BSAVE "IMAGE", 0, 5
PRINT "-- the file IMAGE.BAS"
GOSUB dump

PRINT "-- BLOAD without an offset, after DEF SEG changes, loads at B900:0000"
FOR i = 0 TO 4: POKE i, 0: NEXT
DEF SEG = &HB800
FOR i = 0 TO 4: POKE i, 0: NEXT
BLOAD "image"
GOSUB show800
DEF SEG = &HB900
GOSUB show900

PRINT "-- BLOAD with an offset loads into the DEF SEG segment"
DEF SEG = &HB800
BLOAD "IMAGE.BAS", 100
FOR i = 100 TO 104: PRINT PEEK(i); : NEXT: PRINT

PRINT "-- BSAVE of 0 bytes writes the header alone"
DEF SEG = &HB800
BSAVE "EMPTY.IMG", &H1234, 0
OPEN "EMPTY.IMG" FOR BINARY AS #1
PRINT "length"; LOF(1)
a$ = INPUT$(LOF(1), #1)
CLOSE #1
GOSUB hex
BLOAD "EMPTY.IMG"

PRINT "-- a first byte other than FDh: loaded by the header all the same"
OPEN "ODD.IMG" FOR OUTPUT AS #1
PRINT #1, "A"; CHR$(0); CHR$(&HB9); CHR$(16); CHR$(0); CHR$(2); CHR$(0); "XY";
CLOSE #1
BLOAD "ODD.IMG"
DEF SEG = &HB900
PRINT PEEK(16); PEEK(17)

PRINT "-- a file shorter than its header says: 54, the bytes there loaded, the channel closed"
OPEN "SHORT.IMG" FOR OUTPUT AS #1
PRINT #1, CHR$(&HFD); CHR$(0); CHR$(&HB9); CHR$(32); CHR$(0); CHR$(10); CHR$(0); "PQ";
CLOSE #1
BLOAD "SHORT.IMG"
PRINT PEEK(32); PEEK(33)
PRINT "-- shorter than the header"
OPEN "TINY.IMG" FOR OUTPUT AS #1
PRINT #1, CHR$(&HFD); CHR$(0);
CLOSE #1
BLOAD "TINY.IMG"
BLOAD "IMAGE", 200
PRINT PEEK(200)

PRINT "-- channel 0 leaves the program's numbers alone"
OPEN "MINE.TXT" FOR OUTPUT AS #1
BSAVE "IMAGE", 0, 5
BLOAD "IMAGE"
PRINT #1, "still open"
CLOSE #1
OPEN "MINE.TXT" FOR INPUT AS #1
LINE INPUT #1, a$
PRINT a$
CLOSE #1

PRINT "-- errors"
BLOAD "MISSING"
BLOAD "SCRN:"
BSAVE "KYBD:", 0, 1
BLOAD "NOWHERE\IMAGE"
BLOAD "*.BAS"
END

dump:
OPEN "IMAGE.BAS" FOR BINARY AS #1
PRINT "length"; LOF(1)
a$ = INPUT$(LOF(1), #1)
CLOSE #1
hex:
FOR i = 1 TO LEN(a$): PRINT HEX$(ASC(MID$(a$, i, 1))); " "; : NEXT: PRINT
RETURN

show800:
PRINT "B800:"; : FOR i = 0 TO 4: PRINT PEEK(i); : NEXT: PRINT
RETURN
show900:
PRINT "B900:"; : FOR i = 0 TO 4: PRINT PEEK(i); : NEXT: PRINT
RETURN

trouble:
PRINT "error"; ERR
RESUME NEXT
