' VAL reads a number the way INPUT does and ignores what follows it: blanks inside a decimal
' number are skipped, &H and &O give their patterns, a text without a number is 0. Overflow is
' raised as an ordinary error.
ON ERROR GOTO trap
PRINT VAL(" 1 2 3 "); VAL("&H10"); VAL("12AB"); VAL(""); VAL("abc")
PRINT VAL("-1.5E2"); VAL("1D2"); VAL("&O17"); VAL("&HFFFF"); VAL("&HFFFF&"); VAL(".5!")
PRINT VAL("1" + "23" + CHR$(9) + "4")
d# = VAL("0.1"): PRINT d#
PRINT VAL("1E999")
PRINT "end"
END
trap:
PRINT "error"; ERR
RESUME NEXT
