' Whole numbers written in floating-point and LONG expressions, which the code loads in the
' wider type at once: 0, 1, others of INTEGER and LONG size, negated ones and CONSTs, under
' DEFINT and DEFDBL, each against the same value taken from a variable.
DEFDBL A-Z
CONST SEVEN = 7, BIG = 100000
DIM i AS INTEGER, l AS LONG, s AS SINGLE
i = 3: PRINT "DOUBLE:"; 1 / 3; 2 / i; 0 + i / 7; 1 * i / 7; i - 1; -5 / 4
PRINT "CONST:"; SEVEN / 2; BIG / 3; -BIG / 7; 32767 / 2; -32768 / 2
PRINT "LONG sized:"; 2147483647 / 2; 16777217 + .5; 70000 * 1.5
s = 16777217: PRINT "SINGLE:"; s; 1 / 3!; s + 1
x = 1: PRINT "DOUBLE x:"; x / 3; 2 / (x + 2); x * 100000 / 7; x - 1
x = 0: PRINT "zero:"; x + 0; 0 - x; 0 * 1.5
DEFINT I-K
j = 1: k = 0
PRINT "INTEGER:"; j / 3; (j + 0) / 3; 1 / (j + 2); 5 * 1.25; 0 / 1.5; j * 1 / 4
PRINT "compare:"; 1 < 1.5; 2 = 2#; 0 = -0!; 3 > 2.99
' INTEGER literals in LONG arithmetic, up to the ends of the range, where it overflows.
ON ERROR GOTO 900
l = 2147483646: l = l + 1: PRINT "LONG:"; l;
l = l + 1: PRINT "resumed"
l = -2147483647: l = l - 1: PRINT l;
l = l - 1: PRINT "resumed"
l = 32767: PRINT l + 1; l * 2; 65536 - l
END
900 PRINT "error"; ERR: RESUME NEXT
