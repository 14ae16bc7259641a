' An array element passed to a SUB or FUNCTION: its subscripts are evaluated once, before the
' call. The element gets the parameter's value after the call, found again with those
' subscripts: in the array as it is then, if a REDIM inside the call moved it, and "Subscript
' out of range" if the element is no longer there.
DECLARE SUB Bump (v AS INTEGER)
DECLARE FUNCTION NextIndex% ()
DECLARE FUNCTION Twice% (v AS INTEGER)
DECLARE SUB Grow (v AS INTEGER)
DECLARE SUB Shrink (v AS INTEGER)
DECLARE SUB Gone (v AS SINGLE)
DIM SHARED calls AS INTEGER
DIM a(1 TO 5) AS INTEGER
' Bump a(NextIndex%) calls NextIndex% once and bumps a(1); so does a FUNCTION.
Bump a(NextIndex%)
PRINT calls; a(1); a(2)
PRINT Twice%(a(NextIndex%)); calls; a(2)
DIM m(5, 5) AS INTEGER
Bump m(NextIndex%, NextIndex% - 2)
PRINT calls; m(3, 2); m(5, 4)

'$DYNAMIC
DIM SHARED d(1 TO 10) AS INTEGER, f(1 TO 3) AS SINGLE
ON ERROR GOTO trap
d(3) = 30
Grow d(3)
PRINT d(3); UBOUND(d)
Shrink d(8)
PRINT UBOUND(d)
Gone f(2)
PRINT "done"
END

trap:
PRINT "Error"; ERR
RESUME NEXT

SUB Bump (v AS INTEGER)
    v = v + 1
END SUB

FUNCTION NextIndex%
    calls = calls + 1
    NextIndex% = calls
END FUNCTION

FUNCTION Twice% (v AS INTEGER)
    v = v * 2 + 1
    Twice% = v
END FUNCTION

SUB Grow (v AS INTEGER)
    REDIM d(1 TO 20) AS INTEGER
    v = v + 1
END SUB

SUB Shrink (v AS INTEGER)
    REDIM d(1 TO 5) AS INTEGER
    v = 1
END SUB

SUB Gone (v AS SINGLE)
    ERASE f
    v = 1
END SUB
