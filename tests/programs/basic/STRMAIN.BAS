' The main module of a program of two modules (STRLIB.BAS is the other): elements of a COMMON
' string array passed by reference to SUBs of the other module, and from there back to this one.
DECLARE SUB SetBoth (v AS STRING)
DECLARE SUB Relay (v AS STRING)
DECLARE SUB Regrow (v AS STRING)
DECLARE SUB Suffix (v AS STRING)
COMMON SHARED s$()
'$DYNAMIC
DIM gone$(1 TO 4)
DIM s$(1 TO 3)
' The other module changes s$(1) through COMMON and then through its parameter:
' "common+param common+param", "common+param".
s$(1) = "start"
SetBoth s$(1)
PRINT s$(1)
' The other module passes the element on to Suffix of this module, after a DIM of its own has
' compacted the block heap, with room above the array's block: "two!".
s$(2) = "two"
ERASE gone$
Relay s$(2)
PRINT s$(2)
' REDIM in the other module, which has no handler, is refused; the error abandons the call, so
' the handler may REDIM the array: "error 5", " 7 ".
ON ERROR GOTO trap
Regrow s$(3)
PRINT UBOUND(s$)
END

trap:
PRINT "error"; ERR
REDIM s$(1 TO 7)
RESUME NEXT

SUB Suffix (v AS STRING)
  v = v + "!"
END SUB
