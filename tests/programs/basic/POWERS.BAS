' The power operator, INT, FIX and SGN at their edges.
ON ERROR GOTO trap
PRINT 0 ^ 0; 2 ^ 10; 2 ^ -1; 4 ^ 0.5; 0 ^ 3; 1 ^ 1E+30
' A negative base takes a whole power only.
PRINT (-2) ^ 3; (-2) ^ 2; (-8) ^ -1; (-1) ^ 1E+10
step$ = "(-8) ^ (1/3)": PRINT (-8) ^ (1 / 3)
step$ = "(-2) ^ 0.5#": PRINT (-2) ^ .5#
step$ = "0 ^ -1": PRINT 0 ^ -1
' Too big for a SINGLE, then for a DOUBLE; too small is 0.
step$ = "10 ^ 39": x! = 10 ^ 39
PRINT 10# ^ 39; 10# ^ -400; 2 ^ -200
step$ = "10# ^ 400": PRINT 10# ^ 400
' INTEGER operands are raised as SINGLE.
i% = 3: PRINT 2 ^ i%; i% ^ i%
' INT rounds down, FIX toward zero; both keep the type, and FIX(-0.5) is a negative zero.
PRINT INT(-0.5); FIX(-0.5); INT(-2.5); FIX(-2.5); INT(2.5); FIX(2.5); INT(-1.5#); FIX(-1.5#)
PRINT INT(-123456789.5#); FIX(-123456789.5#); INT(-7%); FIX(-70000&)
z! = 0: z! = -z!
PRINT SGN(z!); SGN(-0.5); SGN(1E-30); SGN(-1D-300); SGN(-32768); SGN(0&); SGN(70000&)
END
trap:
PRINT step$; ": error"; ERR
RESUME NEXT
