' RESUME line out of a GOSUB abandons the GOSUB and the handler's frame: a program that resumes
' that way again and again runs in constant stack, and GOSUB and RETURN still work after it.
' FRE(-2) is the stack never used so far; an interrupt may have taken a few words more.
ON ERROR GOTO Trap
Again:
passes& = passes& + 1
IF passes& = 2 THEN free& = FRE(-2)
IF passes& > 100000 THEN GOTO Done
GOSUB Fail
PRINT "not reached"
Fail:
ERROR 5
Trap:
RESUME Again
Done:
now& = FRE(-2)
PRINT passes& - 1; "passes, the stack as after the first:"; free& - now& < 16
GOSUB Greet
PRINT "back"
END
Greet:
PRINT "hello"
RETURN
