' Strings after variables of an odd size, in the module, in a procedure's frame and in a
' FUNCTION's. Compaction (FRE) finds each string's owner through the back-pointer in its block,
' which string space tells from a free block's size by its parity, so every descriptor lies at
' an even address: " 0 " for each, and the texts kept.
DECLARE SUB Local ()
DECLARE FUNCTION Named$ ()
TYPE Odd
    tag AS STRING * 3
END TYPE
DIM f AS STRING * 5
c$ = "abc"
d$ = f + "!"
x = FRE("")
PRINT c$; LEN(d$); VARPTR(c$) MOD 2; VARPTR(d$) MOD 2
CALL Local
PRINT Named$
END

SUB Local
    DIM r AS Odd
    l$ = "local"
    r.tag = "xyz"
    m$ = r.tag + l$
    x = FRE("")
    PRINT l$; " "; m$; VARPTR(l$) MOD 2; VARPTR(m$) MOD 2
END SUB

FUNCTION Named$
    DIM h AS STRING * 7
    h = "!"
    n$ = "named"
    x = FRE("")
    Named$ = n$ + h + "|"
END FUNCTION
