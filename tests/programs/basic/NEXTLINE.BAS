' A NEXT is a statement of its own line: when the counter overflows there, ERL and the error
' report name the NEXT's line, not the line of the last statement of the body.
10 ON ERROR GOTO 900
20 FOR i% = 32766 TO 32767
30   PRINT i%
40 NEXT i%
50 FOR k% = 32767 TO 32767
60   FOR m% = 1 TO 2
70   NEXT m%
80 NEXT k%
90 FOR a% = 1 TO 1
100   FOR b% = 32767 TO 32767
110   PRINT b%
120 NEXT b%, a%
130 FOR l& = 2147483646 TO 2147483647 STEP 1
140   x = x + 1
150 NEXT
160 PRINT "done"; x
170 END
900 PRINT "Error"; ERR; "in line"; ERL
910 IF ERL = 40 THEN RESUME 50
920 IF ERL = 80 THEN RESUME 90
930 IF ERL = 120 THEN RESUME 130
940 RESUME 160
