' FOR with no step, constant steps (positive, negative, zero, fractional, a CONST, one that
' rounds to zero for an INTEGER counter) and a step in a variable: the passes each makes, and
' the counter's value after the loop. A counter that overflows at the end of its type's range
' raises error 6 in the NEXT's line; a step that does not fit raises it in the FOR's, and
' that one ends the program.
DEFINT A-Z
CONST STRIDE = 3
10 ON ERROR GOTO 1000
20 PRINT "none:";: FOR i = 1 TO 4: PRINT i;: NEXT i: PRINT "after"; i
30 PRINT "2:";: FOR i = 1 TO 8 STEP 2: PRINT i;: NEXT i: PRINT "after"; i
40 PRINT "-3:";: FOR i = 10 TO 1 STEP -3: PRINT i;: NEXT i: PRINT "after"; i
50 PRINT "CONST:";: FOR i = 0 TO 9 STEP STRIDE: PRINT i;: NEXT i: PRINT "after"; i
60 PRINT "-CONST:";: FOR i = 9 TO 0 STEP -STRIDE: PRINT i;: NEXT i: PRINT "after"; i
70 PRINT "empty up:";: FOR i = 5 TO 4: PRINT i;: NEXT i: PRINT "after"; i
80 PRINT "empty down:";: FOR i = 4 TO 5 STEP -1: PRINT i;: NEXT i: PRINT "after"; i
' A step of 0 counts up: it runs for ever from below the limit, never from above it.
90 PRINT "0:";: n = 0: FOR i = 1 TO 2 STEP 0: n = n + 1: IF n = 3 THEN EXIT FOR
100 NEXT i: PRINT n; "passes at"; i
110 PRINT "0 above:";: FOR i = 3 TO 2 STEP 0: PRINT i;: NEXT i: PRINT "after"; i
' 0.4 and -0.5 round to 0 for an INTEGER counter, -0.6 to -1.
120 PRINT "0.4:";: n = 0: FOR i = 1 TO 2 STEP 0.4: n = n + 1: IF n = 3 THEN EXIT FOR
130 NEXT i: PRINT n; "passes at"; i
140 PRINT "-0.5:";: FOR i = 5 TO 1 STEP -0.5: PRINT i;: NEXT i: PRINT "after"; i
150 PRINT "-0.6:";: FOR i = 3 TO 1 STEP -0.6: PRINT i;: NEXT i: PRINT "after"; i
' Floating-point counters.
160 PRINT "SINGLE:";: FOR x! = 0 TO 1 STEP 0.25: PRINT x!;: NEXT x!: PRINT "after"; x!
170 PRINT "DOUBLE:";: FOR d# = 1 TO 0 STEP -0.5#: PRINT d#;: NEXT d#: PRINT "after"; d#
180 PRINT "LONG:";: FOR l& = 100000 TO 100002: PRINT l&;: NEXT l&: PRINT "after"; l&
' Steps in a variable: positive, negative, zero.
190 s = 4: PRINT "var 4:";: FOR i = 1 TO 9 STEP s: PRINT i;: NEXT i: PRINT "after"; i
200 s = -4: PRINT "var -4:";: FOR i = 9 TO 1 STEP s: PRINT i;: NEXT i: PRINT "after"; i
210 s = 0: PRINT "var 0:";: n = 0: FOR i = 1 TO 2 STEP s: n = n + 1: IF n = 3 THEN EXIT FOR
220 NEXT i: PRINT n; "passes at"; i
230 s! = -0.5: PRINT "var -0.5:";: FOR x! = 1 TO 0 STEP s!: PRINT x!;: NEXT x!: PRINT "after"; x!
' The ends of the ranges: the last pass's NEXT overflows.
300 PRINT "INTEGER up:";: FOR i = 32765 TO 32767: PRINT i;
310 NEXT i
320 PRINT "INTEGER down:";: FOR i = -32766 TO -32768 STEP -1: PRINT i;
330 NEXT i
340 PRINT "INTEGER by 2:";: FOR i = 32763 TO 32767 STEP 2: PRINT i;
350 NEXT i
360 PRINT "LONG up:";: FOR l& = 2147483646 TO 2147483647: PRINT l&;
370 NEXT l&
380 PRINT "LONG down:";: FOR l& = -2147483647 TO -2147483648 STEP -1: PRINT l&;
390 NEXT l&
400 s = 10: PRINT "var up:";: FOR i = 32747 TO 32767 STEP s: PRINT i;
410 NEXT i
' A step that does not fit the counter, not trapped: the program ends with the report.
420 ON ERROR GOTO 0
430 PRINT "step 40000"
440 FOR i = 1 TO 2 STEP 40000: PRINT i;: NEXT i
450 PRINT "never printed"
460 END
1000 PRINT " error"; ERR; "in line"; ERL
1010 RESUME NEXT
