' RESUME line out of a SUB or a FUNCTION, and out of GOSUBs around and inside them, abandons
' their frames with the handler's: a loop that resumes that way runs in constant stack, and
' what those frames owned (strings, a dynamic array) goes back each time. RESUME and RESUME
' NEXT out of a GOSUB inside a SUB stay in the SUB, which then returns as usual, in constant
' stack too. FRE(-2) is the stack never used so far; an interrupt may have taken a few words
' more.
DECLARE SUB Fail (depth%)
DECLARE FUNCTION Half# (n&)
DECLARE SUB Retry ()
ON ERROR GOTO Trap
Again:
passes& = passes& + 1
' The first six passes take every way: a FUNCTION, and a SUB at each depth.
IF passes& = 7 THEN stack& = FRE(-2): strings& = FRE(""): far& = FRE(-1)
IF passes& > 100000 THEN GOTO Done
GOSUB Inner
PRINT "not reached"
Inner:
IF passes& MOD 2 = 0 THEN total# = 1 + Half#(passes&)
Fail passes& MOD 3
Trap:
IF ERR = 5 THEN RESUME Again
IF ERR = 6 THEN RESUME NEXT
divisor% = 1: RESUME
Done:
PRINT passes& - 1; "passes, the stack as after the sixth:"; stack& - FRE(-2) < 16
PRINT "the strings and the arrays too:"; strings& = FRE("") AND far& = FRE(-1)
FOR i& = 1 TO 100000
    Retry
    IF i& = 1 THEN stack& = FRE(-2)
NEXT
' GOSUB and RETURN still work at module level.
GOSUB Report
END
Report:
PRINT retries&; "retries and"; skips&; "skips, the stack as after the first:"; stack& - FRE(-2) < 16
RETURN

SUB Fail (depth%)
    DIM table(100)
    table(100) = depth%
    s$ = STRING$(200, "x")
    IF depth% > 0 THEN Fail depth% - 1
    GOSUB Deep
    EXIT SUB
Deep:
    ERROR 5
END SUB

' The value 1 waits on the FP stack while this runs.
FUNCTION Half# (n&)
    s$ = STRING$(100, "h")
    Half# = n& / 2
    ERROR 5
END FUNCTION

' Division by zero is retried with a divisor of 1; error 6 is skipped.
SUB Retry
    SHARED retries&, skips&, divisor%
    divisor% = 0
    GOSUB Divide
    GOSUB Skip
    EXIT SUB
Divide:
    q% = 1 \ divisor%
    retries& = retries& + q%
    RETURN
Skip:
    ERROR 6
    skips& = skips& + 1
    RETURN
END SUB
