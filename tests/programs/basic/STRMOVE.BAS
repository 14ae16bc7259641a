' A string array's element waiting in an expression while a FUNCTION moves the block heap:
' Mover$ erases the array below a$() and dimensions a larger one, so the heap is compacted and
' a$()'s block moves. The element's value is still the one it had. Fresh lays the two arrays
' out again before each case.
DECLARE SUB Fresh ()
DECLARE FUNCTION Mover$ (n AS INTEGER)
DECLARE FUNCTION Count% (n AS INTEGER)
'$DYNAMIC
DIM SHARED size AS INTEGER
DIM SHARED low$(1 TO 10), a$(1 TO 3)
DEF FNmove$ = Mover$(0)
' "left+right", "left+rightft"
CALL Fresh: x$ = a$(1) + Mover$(0)
PRINT x$
CALL Fresh: PRINT a$(1) + Mover$(0) + a$(2)
' "left+right" through a DEF FN
CALL Fresh: PRINT a$(1) + FNmove$
' "equal", then "different"
CALL Fresh: IF a$(1) = Mover$(1) THEN PRINT "equal" ELSE PRINT "different"
CALL Fresh: IF a$(2) = Mover$(1) THEN PRINT "equal" ELSE PRINT "different"
' "lef", " 3 ", "ef|left"
CALL Fresh: PRINT LEFT$(a$(1), Count%(3))
CALL Fresh: PRINT INSTR(a$(1), Mover$(2))
CALL Fresh: PRINT MID$(a$(1), 2, Count%(2)); "|"; a$(1)
' The FUNCTION in the element's own subscript runs before the element is read: "ft+right"
CALL Fresh: PRINT a$(Count%(2)) + "+right"
' Nothing that runs code after the element: "leftx"
CALL Fresh: PRINT a$(1) + "x"
END

SUB Fresh
    ERASE low$, a$
    size = 10
    REDIM low$(1 TO size), a$(1 TO 3)
    a$(1) = "left": a$(2) = "ft"
END SUB

FUNCTION Count% (n AS INTEGER)
    x$ = Mover$(0)
    Count% = n
END FUNCTION

FUNCTION Mover$ (n AS INTEGER)
    ERASE low$
    size = size + 20
    REDIM low$(1 TO size)
    low$(1) = "filler"
    SELECT CASE n
        CASE 0: Mover$ = "+right"
        CASE 1: Mover$ = "left"
        CASE ELSE: Mover$ = "ft"
    END SELECT
END FUNCTION
