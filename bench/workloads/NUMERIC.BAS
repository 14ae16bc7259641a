' Nested loops of LONG and DOUBLE arithmetic.
DIM total AS LONG, x AS DOUBLE
total = 0: x = 0
FOR i& = 1 TO 600
    FOR j& = 1 TO 600
        total = (total + i& * j&) MOD 1000003
        x = x + i& / j& - x / 1000
    NEXT j&
NEXT i&
PRINT total; x
