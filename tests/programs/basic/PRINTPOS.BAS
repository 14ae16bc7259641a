' Print zones, the fit rule, TAB and SPC on an 80-column line.
PRINT "A", "B"
PRINT STRING$(55, "a"), "b"
PRINT STRING$(56, "a"), "c"
PRINT STRING$(77, "x"); 123
PRINT STRING$(100, "z")
PRINT "12345"; TAB(5); "x"
PRINT TAB(1); "t1"; TAB(0); "t0"
' TAB beyond the width counts modulo the width: columns 4, then 3 on the next line, then 0.
PRINT TAB(85); "t85"
PRINT "0123456789"; TAB(84); "t84"
PRINT TAB(81); "t81"
PRINT SPC(-3); "y"
PRINT SPC(85); "s"
PRINT "no newline";
PRINT " then this"
PRINT , "second zone"
