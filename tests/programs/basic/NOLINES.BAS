' A program without line numbers: the untrapped error's report names the source line of
' the failing statement (line 7, the addition in the loop).
' Output: "counting", the totals 32100 to 32700 on one line, then the report.
PRINT "counting"
total% = 32000
FOR i% = 1 TO 10
  total% = total% + 100
  PRINT total%;
NEXT i%
PRINT "never printed"
