' LEN of variable-length strings read in place: a variable, an element, a local, a STATIC, an
' empty one, a parameter, and the lengths after the strings have moved.
DECLARE SUB Lengths (p$)
DIM a$(1 TO 3)
s$ = "hello": a$(2) = "ab"
PRINT LEN(s$); LEN(a$(1)); LEN(a$(2)); LEN(e$); LEN(s$ + a$(2))
FOR i = 1 TO 3: a$(i) = STRING$(i * 10, "z"): NEXT i
x = FRE("")
PRINT LEN(a$(3)); LEN(a$(4 - 3))
CALL Lengths(s$)
CALL Lengths(a$(2))
END

SUB Lengths (p$)
    STATIC kept$
    DIM l$
    l$ = p$ + "!"
    kept$ = kept$ + l$
    PRINT LEN(p$); LEN(l$); LEN(kept$)
END SUB
