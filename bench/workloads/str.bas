' Builds a string one character at a time, then scans it with MID$ and with INSTR.
' Prints the characters matched and the characters built.
CONST PASSES = 2000
CONST LENGTH = 250
DEFINT A-Z
DIM matched AS LONG, built AS LONG
FOR pass = 1 TO PASSES
    s$ = ""
    FOR i = 1 TO LENGTH
        s$ = s$ + CHR$(65 + (i + pass) MOD 26)
    NEXT i
    FOR i = 1 TO LENGTH
        IF MID$(s$, i, 1) = "Q" THEN matched = matched + 1
    NEXT i
    p = INSTR(s$, "K")
    DO WHILE p > 0
        matched = matched + 1
        p = INSTR(p + 1, s$, "K")
    LOOP
    built = built + LEN(s$)
NEXT pass
PRINT matched; built
