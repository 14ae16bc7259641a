' GET and PUT of BINARY files: LEN(v) bytes at a byte place counted from 1; an empty string
' moves nothing; LOC stops growing at the end of the file.
TYPE Pair
  a AS INTEGER
  b AS STRING * 2
END TYPE
DIM p AS Pair, q AS Pair
ON ERROR GOTO caught

OPEN "bytes.bin" FOR BINARY AS #1
x% = &H4241: PUT #1, , x%
s$ = "cdef": PUT #1, , s$
p.a = &H6867: p.b = "ij": PUT #1, , p
PRINT "LOC"; LOC(1); "LOF"; LOF(1); "EOF"; EOF(1)
t$ = SPACE$(3): GET #1, 2, t$
PRINT "3 bytes from 2: "; t$; " LOC"; LOC(1)
GET #1, 1, q
PRINT "a record from 1:"; HEX$(q.a); " "; q.b; " LOC"; LOC(1)
e$ = "": GET #1, 3, e$
PRINT "empty string: LOC"; LOC(1); "SEEK"; SEEK(1)
e$ = "": PUT #1, , e$
PRINT "empty PUT: LOC"; LOC(1); "LOF"; LOF(1)

' Reading across the end: only what is there counts, the rest is zeros, EOF turns true.
w$ = STRING$(6, "*"): GET #1, 7, w$
PRINT "6 bytes from 7: LOC"; LOC(1); "EOF"; EOF(1);
FOR i% = 1 TO 6: PRINT ASC(MID$(w$, i%, 1)); : NEXT: PRINT
GET #1, , w$
PRINT "again: LOC"; LOC(1); "EOF"; EOF(1); ASC(w$)
l& = 5: GET #1, 9, l&
PRINT "a LONG from 9:"; l&; "LOC"; LOC(1)
GET #1, 1, x%
PRINT "from 1 again:"; HEX$(x%); " EOF"; EOF(1)

' Writing past the end grows the file; the bytes between are zeros.
z% = -1: PUT #1, 15, z%
PRINT "PUT at 15: LOF"; LOF(1); "LOC"; LOC(1)
GET #1, 11, l&
PRINT "the gap:"; l&

e% = 0: GET #1: PRINT "GET without a variable"; e%
e% = 0: PUT #1: PRINT "PUT without a variable"; e%
e% = 0: GET #1, 0, x%: PRINT "position 0"; e%
CLOSE #1

END

caught:
e% = ERR
RESUME NEXT
