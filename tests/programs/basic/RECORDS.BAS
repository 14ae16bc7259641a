' Records: nested TYPEs with STRING * n fields, whole-record assignment, records as
' arguments, and SWAP of records, fields, numbers and strings.
TYPE FullName
  first AS STRING * 6
  last AS STRING * 8
END TYPE
TYPE Person
  who AS FullName
  age AS INTEGER
  salary AS DOUBLE
  id AS LONG
END TYPE
DECLARE SUB birthday (who AS Person)
DECLARE FUNCTION initials$ (who AS Person)

DIM p AS Person, q AS Person, n AS FullName
p.who.first = "Ada"
p.who.last = "Lovelace"
p.age = 36
p.salary = 1234.5
p.id = 100000
' The fields as stored, blanks included, and the record's size (6 + 8 + 2 + 8 + 4):
' "[Ada   ][Lovelace] 36  1234.5  100000  28 ".
PRINT "["; p.who.first; "]["; p.who.last; "]"; p.age; p.salary; p.id; LEN(p)
' A longer value is cut to the field: "[Charle]".
p.who.first = "Charles": PRINT "["; p.who.first; "]"
p.who.first = "Ada"

' Whole-record assignment copies every field; changing the copy leaves the original:
' "[Ada   ] 37  36  100000 ".
q = p
q.age = 37
PRINT "["; q.who.first; "]"; q.age; p.age; q.id
' A nested record assigned on its own: "[Lovelace]".
n = p.who
PRINT "["; n.last; "]"

' A record passed by reference is changed by the SUB; a FUNCTION reads its fields:
' " 38 ", "AL".
birthday q
PRINT q.age
PRINT initials$(p)

' SWAP of whole records: " 38  36 ", then of two INTEGER fields: " 36  38 ".
SWAP p, q
PRINT p.age; q.age
SWAP p.age, q.age
PRINT p.age; q.age
' SWAP of a DOUBLE field with a DOUBLE variable: " 99.25  1234.5 ".
d# = 99.25
SWAP p.salary, d#
PRINT p.salary; d#
' SWAP of two fixed-length fields of different lengths: each gets the other's value, cut
' or padded: "[Lovela][Ada     ]".
SWAP n.first, n.last
PRINT "["; n.first; "]["; n.last; "]"
' SWAP of a fixed-length field with a variable-length string: "[xy    ][Lovela]".
s$ = "xy"
SWAP n.first, s$
PRINT "["; n.first; "]["; s$; "]"
' SWAP of variable-length strings and of INTEGERs: "two one", " 2  1 ".
a$ = "one": b$ = "two"
SWAP a$, b$
PRINT a$; " "; b$
i% = 1: j% = 2
SWAP i%, j%
PRINT i%; j%

SUB birthday (who AS Person)
  who.age = who.age + 1
END SUB

FUNCTION initials$ (who AS Person)
  initials$ = LEFT$(who.who.first, 1) + LEFT$(who.who.last, 1)
END FUNCTION
