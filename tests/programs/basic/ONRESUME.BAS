' Errors in subroutines entered by ON n GOSUB. RESUME to a label outside them abandons the
' GOSUB, thousands of times in the same stack; RESUME NEXT goes on inside the subroutine, whose
' RETURN still finds its GOSUB, and after it no GOSUB is left open.
ON ERROR GOTO h
FOR i& = 1 TO 5000
  IF i& = 2 THEN s& = FRE(-2)
  ON 1 GOSUB s
back:
NEXT i&
PRINT "resumed"; i& - 1; "times, stack kept:"; s& - FRE(-2) < 16
ON 1 GOSUB t
PRINT "RETURN after RESUME NEXT came back"
RETURN
PRINT "count back at 0"
END
s: ERROR 5
t: ERROR 6
PRINT "in t after the error"
RETURN
h: IF ERR = 5 THEN RESUME back ELSE PRINT "error"; ERR; ERL: RESUME NEXT
