' The main module of a program of two modules (BYLIB.BAS is the other): array elements passed
' by reference to SUBs and FUNCTIONs of the other module, and from there back to this one.
TYPE Cell
  label AS STRING * 2
  value AS DOUBLE
END TYPE
DECLARE SUB SetBoth (v AS INTEGER)
DECLARE FUNCTION Grown& (v AS LONG)
DECLARE SUB Relay (v AS INTEGER)
DECLARE SUB Halve (v AS DOUBLE)
DECLARE SUB Clear2 (v AS INTEGER)
DECLARE SUB Fails (v AS INTEGER)
DECLARE SUB Regrow ()
DECLARE SUB Caller ()
COMMON SHARED c() AS INTEGER
DIM c(1 TO 3) AS INTEGER
DIM n(2) AS LONG, cells(2) AS Cell
' The other module changes c(1) through COMMON and through its parameter: " 10  11  11 ".
SetBoth c(1)
PRINT c(1)
' A FUNCTION of the other module: " 8  8 ".
n(1) = 7
PRINT Grown&(n(1)); n(1)
' The other module passes the element on to Clear2 of this module: " 0 ".
c(2) = 5
Relay c(2)
PRINT c(2)
' A field of an element: " 1.5 ".
cells(2).value = 3
Halve cells(2).value
PRINT cells(2).value
' An error in the other module, which has no handler, abandons the call that was passed c(3):
' c is free again in the handler, which REDIMs it, and after it: "error 7", " 9 ", " 12 ".
ON ERROR GOTO trap
Fails c(3)
Regrow
PRINT UBOUND(c)
' The same when the call was made by a SUB of this module, whose frame the handler runs in:
' "error 7", " 9 ", " 15 ".
Caller
REDIM c(1 TO 15) AS INTEGER
PRINT UBOUND(c)
END

trap:
PRINT "error"; ERR
REDIM c(1 TO 9) AS INTEGER
PRINT UBOUND(c)
RESUME NEXT

SUB Caller
  Fails c(3)
END SUB

SUB Regrow
  REDIM c(1 TO 12) AS INTEGER
END SUB

SUB Clear2 (v AS INTEGER)
  v = 0
END SUB
