' An element of a variable-length string array passed to a SUB or FUNCTION is the element
' itself: the procedure gets the address of its descriptor. While the call runs the array's
' block in the block heap stays where it is, whatever compacts or moves around it, and ERASE
' and REDIM of the array raise "Illegal function call", which ON ERROR can trap.
DEFINT A-Z
DECLARE SUB SetBoth (v AS STRING)
DECLARE SUB Relay (v AS STRING, depth AS INTEGER)
DECLARE SUB Deep (v AS STRING, n AS INTEGER)
DECLARE SUB Reverse (lo AS STRING, hi AS STRING, i AS INTEGER, j AS INTEGER)
DECLARE FUNCTION Doubled$ (v AS STRING)
DECLARE FUNCTION Compacting% ()
DECLARE SUB Churn (v AS STRING)
DECLARE SUB Moved (v AS STRING)
DECLARE SUB Squeeze (v AS STRING)
DECLARE SUB Edit (v AS STRING)
DECLARE SUB Ask (v AS STRING)
DECLARE SUB Wipe (v AS STRING)
DECLARE SUB Regrow (v AS STRING)
DECLARE FUNCTION Redone$ ()
DECLARE SUB Zeroed (v AS STRING)
DIM SHARED s$(1 TO 2)
'$DYNAMIC
DIM SHARED first$(1 TO 2), spare$(1 TO 2), a$(1 TO 5)
ON ERROR GOTO trap

' The SUB changes a$(1) through SHARED and then through its parameter; both changes stay:
' "shared", "shared+param", "shared+param".
a$(1) = "start"
SetBoth a$(1)
PRINT a$(1)

' Passed on from SUB to SUB, the innermost one changes it through SHARED and through its
' parameter: "relayed-3", "relayed-3*".
a$(2) = "relayed"
Relay a$(2), 3
PRINT a$(2)

' Each level of a recursion holds another element; a deeper level changes the one the level
' above holds, and that level sees the change: "L3", "L2*", "L1*", then "L1* L2* L3" from a$.
Deep a$(1), 1
PRINT a$(1); " "; a$(2); " "; a$(3)
' SWAP of two parameters, recursively, reverses the array: "e d c b a".
FOR i = 1 TO 5: a$(i) = CHR$(96 + i): NEXT
Reverse a$(1), a$(5), 1, 5
PRINT a$(1); " "; a$(2); " "; a$(3); " "; a$(4); " "; a$(5)
' SWAP of two elements, the second one's subscript a FUNCTION that moves the array's block:
' both subscripts are computed before either element's address: "b a".
a$(1) = "a": a$(2) = "b"
SWAP a$(1), a$(Compacting%)
PRINT a$(1); " "; a$(2)
' A FUNCTION: "abab", "ab".
a$(1) = "ab"
PRINT Doubled$(a$(1)); " "; a$(1)

' String space compacted many times while the call runs: the parameter and the element are
' one string all along: " 1200 equal", " 1200 xyz".
a$(3) = ""
Churn a$(3)
PRINT LEN(a$(3)); LEFT$(a$(3), 3)

' The block above the array's is freed and the block heap compacted, and the data segment
' given up and taken back: the block stays where it is and the parameter is the element:
' "moved? moved?", "squeezed squeezed", "squeezed! squeezed!", "squeezed!".
a$(4) = "moved"
Moved a$(4)
a$(5) = "squeezed"
Squeeze a$(5)
PRINT a$(5)

' LEN, the MID$ statement, READ, and the element assigned to itself through the parameter:
' " 4 ", "hello", "xyllo", "data item", "data item".
a$(2) = "text"
Edit a$(2)
PRINT a$(2)
' LINE INPUT and INPUT into the parameter: "line, with a comma", "item one".
Ask a$(2)

' ERASE and REDIM of the array are refused while an element of it is passed, and while an
' assignment (the MID$ statement's target) waits for the FUNCTION computing its value:
' "Error 5", "kept", "Error 5", " 5 kept#", "Error 5", "Error 5", "zbcdef".
Wipe a$(3)
PRINT a$(3)
Regrow a$(3)
PRINT UBOUND(a$); a$(3)
a$(1) = "abcdef"
MID$(a$(1), 1) = Redone$
PRINT a$(1)
' ERASE of a static array empties its strings, so the parameter reads "": "[]".
s$(1) = "x"
Zeroed s$(1)

' After the calls the array is free: " 9 ", "Error 9".
REDIM a$(1 TO 9)
PRINT UBOUND(a$)
ERASE a$
PRINT UBOUND(a$)
PRINT "done"
END

trap:
PRINT "Error"; ERR
RESUME NEXT

DATA "data item"

SUB SetBoth (v AS STRING)
    a$(1) = "shared"
    PRINT v
    v = v + "+param"
    PRINT a$(1)
END SUB

SUB Relay (v AS STRING, depth AS INTEGER)
    IF depth > 1 THEN
        Relay v, depth - 1
    ELSE
        a$(2) = a$(2) + "-3"
        PRINT v
        v = v + "*"
    END IF
END SUB

SUB Deep (v AS STRING, n AS INTEGER)
    v = "L" + MID$(STR$(n), 2)
    IF n > 1 THEN a$(n - 1) = a$(n - 1) + "*"
    IF n < 3 THEN Deep a$(n + 1), n + 1
    PRINT v
END SUB

SUB Reverse (lo AS STRING, hi AS STRING, i AS INTEGER, j AS INTEGER)
    IF i >= j THEN EXIT SUB
    SWAP lo, hi
    Reverse a$(i + 1), a$(j - 1), i + 1, j - 1
END SUB

FUNCTION Doubled$ (v AS STRING)
    Doubled$ = v + v
END FUNCTION

FUNCTION Compacting%
    ERASE spare$
    DIM later$(1 TO 3)
    Compacting% = 2
END FUNCTION

SUB Churn (v AS STRING)
    FOR i = 1 TO 400
        ' Garbage of every size; FRE("") compacts string space every so often.
        t$ = STRING$(i MOD 37 + 1, "g") + t$
        IF LEN(t$) > 300 THEN t$ = ""
        v = v + "xyz"
        IF i MOD 50 = 0 THEN f& = FRE("")
    NEXT
    PRINT LEN(v);
    IF v = a$(3) THEN PRINT "equal" ELSE PRINT "differ"
END SUB

SUB Moved (v AS STRING)
    ERASE first$
    DIM later$(1 TO 4)
    later$(1) = "later"
    f& = FRE("")
    v = v + "?"
    PRINT v; " "; a$(4)
END SUB

SUB Squeeze (v AS STRING)
    given& = SETMEM(-700000)
    PRINT v; " "; a$(5)
    given& = SETMEM(700000)
    v = v + "!"
    PRINT v; " "; a$(5)
END SUB

SUB Edit (v AS STRING)
    PRINT LEN(v)
    v = "hello"
    PRINT a$(2)
    MID$(v, 1, 2) = "xy"
    PRINT a$(2)
    READ v
    PRINT a$(2)
    a$(2) = v
END SUB

SUB Ask (v AS STRING)
    LINE INPUT "line: "; v
    PRINT a$(2)
    INPUT "item"; v
    PRINT a$(2)
END SUB

SUB Wipe (v AS STRING)
    ERASE a$
    v = "kept"
END SUB

SUB Regrow (v AS STRING)
    REDIM a$(1 TO 9)
    v = v + "#"
END SUB

FUNCTION Redone$
    REDIM a$(1 TO 2)
    ERASE a$
    Redone$ = "z"
END FUNCTION

SUB Zeroed (v AS STRING)
    ERASE s$
    PRINT "["; v; "]"
END SUB
