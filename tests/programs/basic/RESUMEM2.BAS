' The second module of RESUMEMD. Its module-level code runs in the frame of the handler that
' first resumed into it, out of Start: one loop raises its errors in a GOSUB there, one in a
' SUB of this module that owns a string; both resume there again and again in constant stack.
' FRE(-2) is the stack never used so far; an interrupt may have taken a few words more.
DECLARE SUB Fail ()
Again:
passes& = passes& + 1
IF passes& = 2 THEN stack& = FRE(-2)
IF passes& > 100000 THEN GOTO Second
GOSUB Raise
Raise:
ERROR 5
Second:
PRINT passes& - 1; "passes through a GOSUB, the stack as after the first:"; stack& - FRE(-2) < 16
phase% = 1
Again2:
calls& = calls& + 1
IF calls& = 2 THEN stack& = FRE(-2): strings& = FRE("")
IF calls& > 100000 THEN GOTO Done
Fail
Done:
GOSUB Report
PRINT "the strings too:"; strings& = FRE("")
END
Report:
PRINT calls& - 1; "passes through a SUB, the stack as after the first:"; stack& - FRE(-2) < 16
RETURN
Trap:
IF phase% = 0 THEN RESUME Again ELSE RESUME Again2

SUB Fail
    s$ = STRING$(100, "y")
    ERROR 6
END SUB

SUB Start
    ON ERROR GOTO Trap
    ERROR 7
END SUB
