' ON n GOTO in line-numbered code, with labels in a SUB: n picks the n-th target, and 0 or a
' number past the last continues with the next statement. The selector is an INTEGER (2.5
' rounds to 2, 40000 overflows); outside 0 to 255 it is "Illegal function call", which ON
' ERROR traps, and RESUME NEXT goes on with the statement after the ON statement.
10 ON ERROR GOTO 900
20 FOR i% = 0 TO 3
30 ON i% GOTO 100, 200
40 PRINT "ON"; i%; "continues"
50 NEXT i%
60 FOR k% = 1 TO 6
70 READ n&
80 ON n& GOTO 300
90 PRINT "after ON"; n&
95 NEXT k%
96 GOTO 400
100 PRINT "ON"; i%; "went to 100": GOTO 50
200 PRINT "ON"; i%; "went to 200": GOTO 50
300 PRINT "ON"; n&; "went to 300": GOTO 95
400 x! = 2.5: ON x! GOTO 410, 420, 430
410 PRINT "not 410"
420 PRINT "2.5 went to 420"
430 x! = 3.5: ON x! GOTO 410, 420, 430, 440
440 PRINT "3.5 went to 440"
500 Pick 1: Pick 2: Pick 0: Pick 3
510 ON 1 GOTO 520: PRINT "not printed"
520 PRINT "the rest of a line is skipped too"
800 END
900 PRINT "error"; ERR; "in line"; ERL
910 RESUME NEXT
DATA 256, -1, 255, 0, 40000, 1

SUB Pick (n%)
    ON n% GOTO PickOne, PickTwo
    PRINT "Pick"; n%; "falls through"
    EXIT SUB
PickOne:
    PRINT "Pick one"
    EXIT SUB
PickTwo:
    PRINT "Pick two"
END SUB
