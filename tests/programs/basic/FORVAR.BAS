' FOR with its step in a variable, for each counter type: the step's sign, taken once at the
' FOR, picks the comparison every NEXT makes. Positive, negative and zero steps; loops that
' run no pass; nested loops whose steps have opposite signs; a step changed in the body (the
' FOR keeps the one it took); a recursive SUB whose loops count up and down in turn; and
' counters that overflow at the ends of the INTEGER and LONG ranges, in the NEXT's line.
DEFINT A-Z
DECLARE SUB Zigzag (depth, s)
10 ON ERROR GOTO 1000
20 s = 3: PRINT "INTEGER 3:";: FOR i = -2 TO 7 STEP s: PRINT i;: NEXT i: PRINT "after"; i
30 s = -3: PRINT "INTEGER -3:";: FOR i = 7 TO -2 STEP s: PRINT i;: NEXT i: PRINT "after"; i
40 s = -1: PRINT "INTEGER -1 empty:";: FOR i = 1 TO 2 STEP s: PRINT i;: NEXT i: PRINT "after"; i
50 s = 1: PRINT "INTEGER 1 empty:";: FOR i = 2 TO 1 STEP s: PRINT i;: NEXT i: PRINT "after"; i
60 l& = 70000: PRINT "LONG 70000:";: FOR c& = -100000 TO 100000 STEP l&: PRINT c&;: NEXT c&: PRINT "after"; c&
70 l& = -70000: PRINT "LONG -70000:";: FOR c& = 100000 TO -100000 STEP l&: PRINT c&;: NEXT c&: PRINT "after"; c&
80 l& = 0: n = 0: PRINT "LONG 0:";: FOR c& = 5 TO 6 STEP l&: n = n + 1: IF n = 4 THEN EXIT FOR
90 NEXT c&: PRINT n; "passes at"; c&
100 l& = 0: PRINT "LONG 0 above:";: FOR c& = 6 TO 5 STEP l&: PRINT c&;: NEXT c&: PRINT "after"; c&
110 d# = .25: PRINT "DOUBLE .25:";: FOR x# = 0 TO 1 STEP d#: PRINT x#;: NEXT x#: PRINT "after"; x#
120 d# = -.25: PRINT "DOUBLE -.25:";: FOR x# = 1 TO 0 STEP d#: PRINT x#;: NEXT x#: PRINT "after"; x#
130 d# = 0: n = 0: PRINT "DOUBLE 0:";: FOR x# = 0 TO 1 STEP d#: n = n + 1: IF n = 2 THEN EXIT FOR
140 NEXT x#: PRINT n; "passes at"; x#
150 f! = -1.5: PRINT "SINGLE -1.5:";: FOR y! = 3 TO -1 STEP f!: PRINT y!;: NEXT y!: PRINT "after"; y!
' Nested loops: the outer counts down, the inner up, each with its own sign.
200 a = -2: b = 2: PRINT "nested:";
210 FOR i = 4 TO 0 STEP a: FOR j = 0 TO i STEP b: PRINT i * 10 + j;: NEXT j: NEXT i: PRINT
' The step and its sign are those at the FOR.
220 s = 2: PRINT "changed:";: FOR i = 1 TO 7 STEP s: PRINT i;: s = -s: NEXT i: PRINT "after"; i
230 PRINT "recursive:";: CALL Zigzag(3, 1): PRINT
' The ends of the ranges, counting with a step in a variable.
300 s = -5: PRINT "INTEGER down:";: FOR i = -32758 TO -32768 STEP s: PRINT i;
310 NEXT i
320 s = 32767: PRINT "INTEGER big:";: FOR i = 0 TO 32767 STEP s: PRINT i;
330 NEXT i
340 l& = 2: PRINT "LONG up:";: FOR c& = 2147483644 TO 2147483647 STEP l&: PRINT c&;
350 NEXT c&
360 l& = -3: PRINT "LONG down:";: FOR c& = -2147483642 TO -2147483648 STEP l&: PRINT c&;
370 NEXT c&
380 PRINT "done"
390 END
1000 PRINT " error"; ERR; "in line"; ERL
1010 RESUME NEXT

' Counts 1 TO 3 by s, calling itself between passes with the step negated: each frame keeps
' its own direction.
SUB Zigzag (depth, s)
    IF s > 0 THEN first = 1: last = 3 ELSE first = 3: last = 1
    FOR k = first TO last STEP s
        PRINT depth * 10 + k;
        IF depth > 1 AND k = first THEN CALL Zigzag(depth - 1, -s)
    NEXT k
END SUB
