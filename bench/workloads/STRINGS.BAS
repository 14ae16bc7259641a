' String building with MID$ and searching with INSTR.
DEFINT A-Z
FOR pass = 1 TO 300
    s$ = ""
    FOR i = 1 TO 100
        s$ = s$ + CHR$(65 + i MOD 26) + LTRIM$(STR$(i))
    NEXT i
    MID$(s$, 10) = "XYZZY"
    found = 0
    p = INSTR(s$, "Z")
    DO WHILE p > 0
        found = found + 1
        p = INSTR(p + 1, s$, "Z")
    LOOP
NEXT pass
PRINT LEN(s$); found
