' An array element passed to a SUB or FUNCTION: its subscripts are evaluated once, before the
' call, and the procedure works on the element itself. While the call runs the element's array
' is held: ERASE and REDIM of it raise "Illegal function call", which ON ERROR can trap, and the
' element stays where it is. Once the call is over the array may be erased or redimensioned.
DECLARE SUB Bump (v AS INTEGER)
DECLARE FUNCTION NextIndex% ()
DECLARE FUNCTION Twice% (v AS INTEGER)
DECLARE SUB Grow (v AS INTEGER)
DECLARE SUB Shrink (v AS INTEGER)
DECLARE SUB Gone (v AS SINGLE)
DECLARE SUB Outer (v AS INTEGER)
DECLARE FUNCTION Wiped% ()
DECLARE SUB Shrinker (v AS INTEGER)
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
' REDIM refused inside, the element changed in place: "Error 5", " 31  10 ".
d(3) = 30
Grow d(3)
PRINT d(3); UBOUND(d)
Shrink d(8)
PRINT d(8); UBOUND(d)
' ERASE refused inside: "Error 5", " 1 ".
Gone f(2)
PRINT f(2)
' A hold lasts while any call the element was passed to runs, the nested ones too: the
' outer call still holds d after the inner one is over: "Error 5", " 33 ".
Outer d(3)
PRINT d(3)
' An element that an assignment waits to store into is held the same way while the FUNCTION
' that computes the value runs: "Error 5", " 7  10 ".
d(2) = Wiped%
PRINT d(2); UBOUND(d)
' SETMEM inside the call gives back only memory above the highest far block, so the element
' stays where it is and the change goes to it: " 2 ".
d(4) = 1
Shrinker d(4)
PRINT d(4)
' After the calls the arrays are free: " 20 ", then "Error 9" for UBOUND of the erased f.
REDIM d(1 TO 20) AS INTEGER
PRINT UBOUND(d)
ERASE f
PRINT UBOUND(f)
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

SUB Outer (v AS INTEGER)
    Bump v
    Bump v
    REDIM d(1 TO 2) AS INTEGER
END SUB

SUB Gone (v AS SINGLE)
    ERASE f
    v = 1
END SUB

FUNCTION Wiped%
    REDIM d(1 TO 3) AS INTEGER
    Wiped% = 7
END FUNCTION

SUB Shrinker (v AS INTEGER)
    given& = SETMEM(-4096)
    v = v + 1
END SUB
