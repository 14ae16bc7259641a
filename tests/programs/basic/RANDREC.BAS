' GET and PUT of RANDOM records: the record buffer, a number, a fixed-length string, a TYPE
' record and its field, an array element, and a variable-length string with its length word;
' GET past the end, LOC, LOF, EOF, and the errors each form raises.
TYPE Item
  code AS INTEGER
  price AS SINGLE
  label AS STRING * 4
END TYPE
DECLARE SUB fetch (record&, s$, v AS INTEGER)
DIM stock AS Item, back AS Item, n&(3)
ON ERROR GOTO caught

' Five records of ten bytes, each a number and a string in place of the buffer.
OPEN "recs.dat" FOR RANDOM AS #1 LEN = 10
FOR i% = 1 TO 5
  v% = i% * 100
  PUT #1, i%, v%
NEXT
PRINT "five records: LOF"; LOF(1); "LOC"; LOC(1); "EOF"; EOF(1)
GET #1, 2, v%
PRINT "record 2:"; v%; "LOC"; LOC(1)
GET #1, , v%
PRINT "the next:"; v%; "LOC"; LOC(1)

' Past the end: zeros, EOF true, LOC the record asked for, no error.
v% = 7: e% = 0
GET #1, 10, v%
PRINT "GET #1, 10:"; v%; "EOF"; EOF(1); "LOC"; LOC(1); "error"; e%
GET #1, 1, v%
PRINT "back at 1:"; v%; "EOF"; EOF(1)
CLOSE #1

' A variable-length string is its length word and its characters: 2 + LEN(a$) must fit.
OPEN "strs.dat" FOR RANDOM AS #1 LEN = 10
a$ = "ninechars": e% = 0: PUT #1, 1, a$: PRINT "PUT of 9 characters at LEN 10:"; e%; "LOF"; LOF(1)
a$ = "eightchr": e% = 0: PUT #1, 1, a$: PRINT "PUT of 8 characters:"; e%; "LOF"; LOF(1)
a$ = "": PUT #1, 2, a$
a$ = "xyz": PUT #1, , a$
PRINT "LOC after three PUTs"; LOC(1)
GET #1, 1, b$: PRINT "record 1: ["; b$; "]"; LEN(b$)
GET #1, , b$: PRINT "record 2: ["; b$; "]"; LEN(b$)
GET #1, , b$: PRINT "record 3: ["; b$; "]"; LEN(b$); "LOC"; LOC(1); "EOF"; EOF(1)
GET #1, , b$: PRINT "record 4: ["; b$; "]"; LEN(b$); "LOC"; LOC(1); "EOF"; EOF(1)
REDIM words$(2)
words$(1) = "element": PUT #1, 5, words$(1)
GET #1, 5, words$(2): PRINT "string array elements: ["; words$(2); "]"; LOF(1)
' Parameters passed by reference: the variables behind them are the transfer.
count% = 0
fetch 5, word$, count%
PRINT "through parameters: ["; word$; "]"; count%
CLOSE #1
OPEN "strs.dat" FOR BINARY AS #1
raw$ = INPUT$(LOF(1), #1)
FOR i% = 1 TO LEN(raw$): PRINT ASC(MID$(raw$, i%, 1)); : NEXT: PRINT
CLOSE #1

' A TYPE record, one of its fields, an array element and a fixed-length string.
OPEN "items.dat" FOR RANDOM AS #1 LEN = LEN(stock)
stock.code = 42: stock.price = 9.5: stock.label = "bolt"
PUT #1, 1, stock
stock.code = 43: stock.label = "nut"
PUT #1, 2, stock
GET #1, 1, back
PRINT "record 1:"; back.code; back.price; "["; back.label; "]"
GET #1, 2, back.code
PRINT "field of record 2:"; back.code; "["; back.label; "]"
n&(2) = 123456789
PUT #1, 3, n&(2)
GET #1, 3, n&(3)
PRINT "array element:"; n&(3)
DIM tag AS STRING * 3, label AS STRING * 5
label = "washer"
PUT #1, 4, label
GET #1, 4, tag
PRINT "fixed strings: ["; label; "] ["; tag; "]"
PRINT "LEN(stock)"; LEN(stock); "LOF"; LOF(1)
CLOSE #1

' The buffer itself: PRINT # fills it, PUT writes it, GET reads it back for INPUT #.
OPEN "buf.dat" FOR RANDOM AS #1 LEN = 16
PRINT #1, "first,"; 1
PUT #1, 1
PRINT #1, "second,"; 2
PUT #1
GET #1, 1
INPUT #1, w$, k%
PRINT "buffer of record 1: "; w$; k%; "LOC"; LOC(1)
GET #1
INPUT #1, w$, k%
PRINT "and the next: "; w$; k%; "LOC"; LOC(1)
CLOSE #1

' The errors: a number not open, a sequential file, record 0 and below, a variable longer
' than the record, an offset beyond 32 bits.
e% = 0: GET #3: PRINT "GET of a file not open"; e%
OPEN "seq.txt" FOR OUTPUT AS #1
e% = 0: PUT #1: PRINT "PUT to OUTPUT"; e%
CLOSE #1
OPEN "seq.txt" FOR INPUT AS #1
e% = 0: GET #1, , v%: PRINT "GET from INPUT"; e%
CLOSE #1
OPEN "recs.dat" FOR RANDOM AS 1 LEN = 2
e% = 0: GET #1, 0: PRINT "GET #1, 0"; e%
e% = 0: PUT 1, -1, v%: PRINT "PUT 1, -1"; e%
e% = 0: GET #1, , n&(1): PRINT "LONG into 2 bytes"; e%
e% = 0: GET #1, 3, v%: PRINT "record 3 of LEN 2:"; v%; e%
OPEN "recs.dat" FOR RANDOM AS 2 LEN = 10
e% = 0: PUT #2, 2147483647, v%: PRINT "offset past 32 bits"; e%
CLOSE
END

caught:
e% = ERR
RESUME NEXT

SUB fetch (record&, s$, v AS INTEGER)
  GET #1, record&, s$
  GET #1, 1, v
END SUB
