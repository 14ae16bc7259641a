' SIN, COS, TAN, ATN, LOG and EXP: a SINGLE argument gives a SINGLE, a DOUBLE a DOUBLE, an
' INTEGER or LONG a SINGLE; every failure is raised when the program runs, where ON ERROR sees it.
ON ERROR GOTO trap
PRINT SIN(1); COS(1); TAN(1); ATN(1); LOG(2); EXP(1)
PRINT SIN(1#); COS(1#); TAN(1#)
PRINT ATN(1#) * 4; LOG(2#); EXP(1#)
PRINT SIN(2%); LOG(100000&); EXP(-1); ATN(-1E+30); ATN(0); LOG(1)
' TAN near its poles is large but no error; SINGLE's pi/2 lies below the true one, DOUBLE's above.
PRINT TAN(1.570796); TAN(-1.570796); TAN(1.5707963267949#)
' A huge argument keeps some digits up to 2^63 and none from there.
PRINT SIN(1E+10); COS(-1E+18)
step$ = "SIN(1E+20)": PRINT SIN(1E+20)
step$ = "TAN(-2^63)": PRINT TAN(-2# ^ 63)
step$ = "LOG(0)": PRINT LOG(0)
step$ = "LOG(-1)": PRINT LOG(-1)
step$ = "EXP(-1000)": PRINT EXP(-1000); EXP(-1000#)
step$ = "EXP(1000)": PRINT EXP(1000)
step$ = "EXP(1000#)": PRINT EXP(1000#)
' EXP(100) fits the FPU, not a SINGLE.
step$ = "EXP(100)": x! = EXP(100)
PRINT EXP(100#)
' Floating division by zero, twice: the FPU traps again once the handler has run.
zero! = 0
step$ = "1 / 0": PRINT 1 / zero!
step$ = "again": PRINT -1 / 0
END
trap:
PRINT step$; ": error"; ERR
RESUME NEXT
