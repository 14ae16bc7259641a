' A tour of what runs today: strings, procedures, SELECT CASE, and errors trapped.
DECLARE FUNCTION Reverse$ (text$)
DECLARE SUB ShowTable (limit%)

PRINT "Strings"
greeting$ = "basic programs, today"
PRINT "  "; UCASE$(LEFT$(greeting$, 1)) + MID$(greeting$, 2)
PRINT "  reversed: "; Reverse$(greeting$)
PRINT "  'today' found at"; INSTR(greeting$, "today")
PRINT "  "; STRING$(20, "-")

PRINT "Numbers"
ShowTable 5
PRINT "  2/3 as SINGLE:"; 2! / 3; "  as DOUBLE:"; 2# / 3
PRINT "  HEX$(255) = "; HEX$(255); ", OCT$(8) = "; OCT$(8)

PRINT "Choices"
FOR n = 0 TO 12 STEP 4
    SELECT CASE n
    CASE 0: kind$ = "zero"
    CASE 1 TO 5: kind$ = "small"
    CASE IS > 10: kind$ = "large"
    CASE ELSE: kind$ = "medium"
    END SELECT
    PRINT "  "; n; "is "; kind$
NEXT n

PRINT "Errors"
ON ERROR GOTO Trouble
x% = 32767
x% = x% + 1
PRINT "  after the overflow, x% is still"; x%
PRINT "  1 / 0 gives";
y = 1 / 0
PRINT " ... and the program goes on."
END

Trouble:
    PRINT "  [error"; ERR; "in line"; ERL; "trapped]"
    RESUME NEXT

FUNCTION Reverse$ (text$)
    result$ = ""
    FOR i% = LEN(text$) TO 1 STEP -1
        result$ = result$ + MID$(text$, i%, 1)
    NEXT i%
    Reverse$ = result$
END FUNCTION

SUB ShowTable (limit%)
    FOR i% = 1 TO limit%
        PRINT "  "; i%; "squared is"; i% * i%
    NEXT i%
END SUB
