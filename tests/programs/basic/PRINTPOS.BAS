' Print zones, the fit rule, TAB and SPC on an 80-column line.
PRINT "A", "B"
PRINT STRING$(55, "a"), "b"
PRINT STRING$(56, "a"), "c"
PRINT STRING$(77, "x"); 123
PRINT STRING$(100, "z")
PRINT "12345"; TAB(5); "x"
PRINT TAB(1); "t1"; TAB(0); "t0"
PRINT SPC(-3); "y"
PRINT SPC(85); "s"
PRINT "no newline";
PRINT " then this"
PRINT , "second zone"
