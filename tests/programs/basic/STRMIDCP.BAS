' MID$ compared with a literal or a variable, in conditions and as values, at every place of
' the string and past its end; the other string, the MID$ argument that is a sum, ASC of MID$,
' and errors.
DECLARE FUNCTION Q$ ()
s$ = "QUARK"
t$ = "AR"
FOR i = 1 TO 7
    IF MID$(s$, i, 1) = "Q" THEN PRINT i; "is Q"
    IF MID$(s$, i, 2) = t$ THEN PRINT i; "is AR"
    IF MID$(s$, i) < "R" THEN PRINT i; "is below R"
    PRINT MID$(s$, i, 1) <> "K"; MID$(s$, i, 3) >= "RK"; MID$(s$, i, 0) = "";
    PRINT MID$(s$, i) > t$; MID$(s$, i, 1) <= ""
NEXT i
' The MID$ of a sum, and of a FUNCTION's result: " 2 ", "sum", "function"
u$ = "xy"
PRINT INSTR(s$ + u$, "U")
IF MID$(s$ + u$, 6, 2) = u$ THEN PRINT "sum"
IF MID$(Q$, 1, 1) = "Q" THEN PRINT "function"
' A loop that counts with it: " 1 "
n = 0
i = 0
DO WHILE MID$(s$, i + 1, 1) <> ""
    i = i + 1
    IF MID$(s$, i, 1) = "K" THEN n = n + 1
LOOP
PRINT n
' ASC of MID$, read in place: " 81  65  75  75  82 "
FOR i = 1 TO 5 STEP 2: PRINT ASC(MID$(s$, i, 1));: NEXT i
PRINT ASC(MID$(s$, 5)); ASC(MID$(s$ + u$, 4, 3))
' A start below 1 or a negative length is an illegal function call: " 5 " twice
ON ERROR GOTO Bad
x = MID$(s$, 0, 1) = "Q"
x = MID$(s$, 1, -1) = t$
' ASC of an empty MID$ too, whichever way it is empty: " 5 " four times
x = ASC(MID$(s$, 6, 1))
x = ASC(MID$(s$, 2, 0))
x = ASC(MID$(s$, 0, 1))
x = ASC(MID$(s$, 2, -1))
PRINT "end"
END

Bad:
    PRINT ERR
    RESUME NEXT

FUNCTION Q$
    Q$ = "QUIT"
END FUNCTION
