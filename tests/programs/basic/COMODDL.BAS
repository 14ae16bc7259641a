' The second module of COMODD: it builds the COMMON strings, then compacts string space.
TYPE Odd
    tag AS STRING * 3
END TYPE
COMMON SHARED n%, f AS STRING * 5, a$, r AS Odd, b$
COMMON SHARED /named/ g AS STRING * 1, c$

SUB Fill
    a$ = f + "!"
    b$ = r.tag + "?"
    c$ = g + "."
    x = FRE("")
END SUB
