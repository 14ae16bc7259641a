' Errors trapped by ON ERROR: ERR and ERL in the handler, RESUME NEXT, RESUME, RESUME to a
' line, ERROR n, errors inside SUBs, ON ERROR GOTO 0 outside a handler, and at last an error
' inside the handler itself, which is not trapped and ends the program with its report.
DECLARE SUB divide (a%, b%)
DECLARE SUB inner ()
DECLARE SUB poke4 (arr%())
10 ON ERROR GOTO 1000
' "error 11 in line 20", then "after 1 / 0".
20 x! = 1 / 0
30 PRINT "after 1 / 0"
' "error 6 in line 40", then i% is still 32767.
40 i% = 32767: i% = i% + 1
50 PRINT "after overflow, i% ="; i%
' An error inside a SUB of this module is trapped by the module's handler in the SUB's own
' frame: ERL is the SUB's line and RESUME NEXT goes on inside the SUB: "error 11 in line
' 2010", "divide goes on", "after the SUB".
60 divide 7, 0
70 PRINT "after the SUB"
' Two SUBs deep, the CALL in the middle of its line. The error is the last statement of
' poke4, so RESUME NEXT goes on at its END SUB: "calling inner", "error 9 in line 3010",
' "inner goes on", "after inner".
80 PRINT "calling inner": inner: PRINT "after inner"
' ERROR n sets ERR; ERL is the statement's line: "error 42 in line 90", "after ERROR 42".
90 ERROR 42
100 PRINT "after ERROR 42"
' RESUME retries the statement after the handler fixed the divisor: "retry gave 5".
110 d% = 0
120 q% = 10 \ d%
130 PRINT "retry gave"; q%
' RESUME to a line skips line 150: "error 5 in line 140", then "resumed at 160".
140 ERROR 5
150 PRINT "line 150 skipped"
160 PRINT "resumed at 160"
' ERR is 0 after RESUME, ERL keeps the last trapped line: " 0  140 ".
170 PRINT ERR; ERL
' ERROR 0 and ERROR 256 are illegal function calls: "error 5 in line 180" twice.
180 ERROR 0
190 ERROR 256
' ON ERROR GOTO 0 outside a handler only clears it; a new ON ERROR sets it again.
200 ON ERROR GOTO 0
210 ON ERROR GOTO 1000
220 ERROR 7
' The handler raises an error of its own for error 13; that one is not trapped: the report
' names line 1040, where the division by zero is.
230 ERROR 13
240 PRINT "never printed"
250 END

1000 PRINT "error"; ERR; "in line"; ERL
1010 IF ERL = 120 THEN d% = 2: RESUME
1020 IF ERL = 140 THEN RESUME 160
1030 IF ERR <> 13 THEN RESUME NEXT
1040 z% = 1 \ 0
1050 RESUME NEXT

SUB divide (a%, b%)
2010 PRINT a% \ b%
2020 PRINT "divide goes on"
END SUB

SUB inner
  DIM small%(3)
  poke4 small%()
  PRINT "inner goes on"
END SUB

SUB poke4 (arr%())
3010 arr%(4) = 1
END SUB
