' Errors trapped and resumed; the exit code tells what happened.
10 ON ERROR GOTO 100
20 ERROR 7
30 IF n% = 1 THEN b% = 1
40 END
100 n% = n% + 1: RESUME NEXT
