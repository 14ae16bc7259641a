' FIELD binds string variables to a RANDOM file's record buffer: GET changes them, LSET and
' RSET write into them and keep the binding, an ordinary assignment unbinds, CLOSE empties;
' several FIELD statements overlay the same bytes; the errors of widths and modes.
ON ERROR GOTO caught

OPEN "spare.dat" FOR RANDOM AS #3
REDIM names$(4)
OPEN "people.dat" FOR RANDOM AS #1 LEN = 10
FIELD #1, 4 AS a$, 6 AS b$
FOR i% = 1 TO 4
  LSET a$ = "n" + LTRIM$(STR$(i%))
  RSET b$ = STR$(i% * 11)
  PUT #1, i%
NEXT
PRINT "bound: ["; a$; "] ["; b$; "]"; LEN(a$); LEN(b$)

' GET into the buffer changes both variables.
GET #1, 3
PRINT "record 3: ["; a$; "] ["; b$; "]"
' A second FIELD overlays the same bytes from the start of the buffer.
FIELD 1, 2 AS c$, 8 AS d$
PRINT "overlay: ["; c$; "] ["; d$; "]"
LSET c$ = "XY"
PRINT "a$ after LSET c$: ["; a$; "]"

' An ordinary assignment unbinds a$ and leaves b$ bound.
a$ = "free"
GET #1, 1
PRINT "after GET 1: ["; a$; "] ["; b$; "]"
' A variable bound again is unbound from its first place.
FIELD #1, 10 AS a$
PRINT "a$ again: ["; a$; "]"; LEN(a$)

' The element of a string array can be a FIELD variable too, and stays one when the blocks
' move: a file closed above the array and the file leaves room the next OPEN packs (both move
' up), and one closed between them and a later array moves the array alone.
FIELD #1, 3 AS names$(2), 7 AS names$(4)
GET #1, 2
PRINT "elements: ["; names$(2); "] ["; names$(4); "]"
before& = VARPTR(names$(2))
CLOSE #3
OPEN "other.dat" FOR RANDOM AS #2 LEN = 300
names$(1) = "x": names$(3) = STRING$(50, "y")
PRINT "the array moved:"; VARPTR(names$(2)) <> before&
GET #1, 4
PRINT "after the move: ["; names$(2); "] ["; names$(4); "]"; FRE("") > 0
LSET names$(4) = "seven"
PUT #1, 4
GET #1, 3
GET #1, 4
PRINT "LSET after the move: ["; names$(4); "]"
REDIM more$(2)
FIELD #1, 5 AS more$(1)
before& = VARPTR(more$(1))
CLOSE #2
OPEN "other.dat" FOR RANDOM AS #2 LEN = 300
PRINT "the second array moved:"; VARPTR(more$(1)) <> before&
GET #1, 2
PRINT "after its move: ["; more$(1); "] ["; names$(2); "]"; FRE("") > 0
CLOSE #2
' SWAP takes the binding with the value.
SWAP b$, t$
GET #1, 1
PRINT "swapped: ["; b$; "] ["; t$; "]"
SWAP names$(2), more$(1)
GET #1, 3
PRINT "two bound swapped: ["; names$(2); "] ["; more$(1); "]"; FRE("") > 0

' PUT or GET of a variable after FIELD: 56, even once the variables are unbound.
v% = 5
e% = 0: PUT #1, 1, v%: PRINT "PUT of a variable after FIELD"; e%
s$ = "ab"
e% = 0: PUT #1, 1, s$: PRINT "PUT of a string after FIELD"; e%

' CLOSE empties every bound variable.
CLOSE #1
PRINT "after CLOSE: ["; t$; "] ["; names$(2); "] ["; names$(4); "] ["; more$(1); "] ["; a$; "]"; FRE("") > 0

' Widths beyond the record raise 50 after the earlier items are bound; a negative width 5;
' width 0 leaves the variable empty.
OPEN "people.dat" FOR RANDOM AS #1 LEN = 10
e% = 0: FIELD #1, 6 AS p$, 5 AS q$: PRINT "overflow"; e%; LEN(p$); LEN(q$)
GET #1, 2
PRINT "p$ bound: ["; p$; "]"
e% = 0: FIELD #1, -1 AS p$: PRINT "negative width"; e%
q$ = "was here": FIELD #1, 0 AS q$, 10 AS r$: PRINT "width 0: ["; q$; "]"; LEN(r$)
CLOSE #1
PRINT "after CLOSE: ["; p$; "] ["; r$; "]"

' FIELD on a file not open, or not RANDOM: 54.
e% = 0: FIELD #5, 1 AS p$: PRINT "FIELD of a file not open"; e%
OPEN "people.dat" FOR BINARY AS #1
e% = 0: FIELD #1, 1 AS p$: PRINT "FIELD of BINARY"; e%
CLOSE #1
OPEN "seq.txt" FOR OUTPUT AS #1
e% = 0: FIELD #1, 1 AS p$: PRINT "FIELD of OUTPUT"; e%
CLOSE #1
END

caught:
e% = ERR
RESUME NEXT
