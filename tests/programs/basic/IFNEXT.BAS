' A loop's end cannot be a statement of a single-line IF: each is a compile error, and the
' loops that it would have closed are still closed by their own ends.
FOR i = 1 TO 3
    IF i = 2 THEN NEXT
    PRINT i
NEXT i
WHILE x < 3
    x = x + 1: IF x = 2 THEN WEND
WEND
DO
    IF x > 0 THEN PRINT x: LOOP ELSE x = 1
LOOP UNTIL x > 5
' A loop that starts inside the IF may end there.
IF x THEN FOR j = 1 TO 2: PRINT j: NEXT j
