' Floating-point values never overflow the FPU's eight registers: deep expressions, and
' calls (FUNCTION, DEF FN, run-time routines) made while values wait on the FP stack.
DECLARE FUNCTION Fact# (n AS INTEGER)
DECLARE FUNCTION Tri! (n AS INTEGER)
DECLARE FUNCTION Product# (low AS INTEGER, high AS INTEGER)
DEF FNhalf# (v#) = v# / 2 + 0 * (v# + (v# + (v# + (v# + (v# + (v# + (v# + v#)))))))
DEF FNfact# (n%)
    IF n% <= 1 THEN FNfact# = 1 ELSE FNfact# = n% * FNfact#(n% - 1)
END DEF

' A Horner polynomial, 129; one nested 29 times at 2 (3 * 2^29 - 1), 59 values deep; thirty ones.
x = 2: x# = 2
PRINT 1 + x * (2 + x * (3 + x * (4 + x * 5)))
PRINT 1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (1 + x# * (x#)))))))))))))))))))))))))))))
PRINT 1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1! + (1!)))))))))))))))))))))))))))))
' The same depth with a call at the bottom: the FUNCTION and the DEF FN find all eight
' registers free, and so do the power and CINT.
PRINT 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + (9 + Fact#(5)))))))))
PRINT 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + (9 + FNhalf#(x# * (1 + x#))))))))))
PRINT 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + (9 + x ^ (x + 1)))))))))
PRINT 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + (9! + CINT(x * 1.75)))))))))
' Recursion with a value pending at every level: 20! (by a FUNCTION and a DEF FN), 1 + 2 +
' ... + 40 (as deep as the 2 KB stack goes), and 150! as the product of two halves, each
' half's product waiting while the other is computed.
PRINT Fact#(20)
PRINT FNfact#(20); 1 + (2 + (3 + (4 + (5 + (6 + (7 + (8 + FNfact#(10))))))))
PRINT Tri!(40)
PRINT Product#(1, 150)

FUNCTION Fact# (n AS INTEGER)
    IF n <= 1 THEN Fact# = 1 ELSE Fact# = n * Fact#(n - 1)
END FUNCTION

FUNCTION Product# (low AS INTEGER, high AS INTEGER)
    IF low = high THEN Product# = low: EXIT FUNCTION
    middle% = (low + high) \ 2
    Product# = Product#(low, middle%) * Product#(middle% + 1, high)
END FUNCTION

FUNCTION Tri! (n AS INTEGER)
    IF n = 0 THEN Tri! = 0 ELSE Tri! = n + Tri!(n - 1)
END FUNCTION
