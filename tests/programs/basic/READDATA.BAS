' READ, DATA and RESTORE: DATA statements anywhere at module level (inside a block, after END,
' among labels and line numbers) make one list in source order; RESTORE to a label or a line
' number resumes at the first DATA statement at or after it; reading past the end is error 4,
' and DATA 12AB read as a number is error 2.
DECLARE SUB ReadInSub ()
ON ERROR GOTO trap
READ a%, b!, c$, d$, e#
PRINT a%; b!; "["; c$; "]["; d$; "]"; e#
DATA 1, 2.5, "with, comma", unquoted  text  , 1D3
' Empty items are 0 and the empty string; &H and suffixes are read as INPUT reads them.
READ f%, g$, h&, i%
PRINT f%; "["; g$; "]"; h&; i%
IF a% = 1 THEN
    DATA ,, &HFFFF&, 5!
END IF
first:
DATA 10
second:
100 DATA 20
150 REM between the DATA statements
DATA 30
200 DATA 40
' A label between two DATA statements, and one before them.
RESTORE second: READ x%: PRINT "second:"; x%
RESTORE first: READ x%: PRINT "first:"; x%
' Line 150 holds no DATA: reading resumes at the next DATA statement.
RESTORE 150: READ x%: PRINT "150:"; x%
RESTORE 200: READ x%: PRINT "200:"; x%
' Without an argument RESTORE starts the list again.
RESTORE: READ x%: PRINT "restored:"; x%
' READ inside a SUB reads the module's list.
ReadInSub
' Into an array element and a fixed-length string.
DIM arr(2) AS DOUBLE, fixed AS STRING * 3
RESTORE last: READ arr(1), fixed
PRINT arr(1); "["; fixed; "]"
' Out of DATA, then DATA 12AB read as a number.
READ x%
RESTORE bad: READ x%
PRINT "end"
END
bad:
DATA 12AB
last:
DATA 0.125, abcdef
trap:
PRINT "error"; ERR
RESUME NEXT

SUB ReadInSub
    READ x%
    PRINT "in the SUB:"; x%
END SUB
