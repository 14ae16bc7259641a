' CLS in a text mode: omitted clears the text window, 0 the screen above the key line, 2 the
' text window, 1 nothing; others are refused.
ON ERROR GOTO refused
FOR row = 1 TO 24: LOCATE row, 1: PRINT "row"; row; : NEXT
KEY ON
VIEW PRINT 5 TO 8
CLS
PRINT "CLS: the window"
VIEW PRINT 10 TO 12
LOCATE 11, 1
CLS 2
PRINT "CLS 2: the window"
LOCATE 12, 1: PRINT "before CLS 1";
CLS 1
PRINT " and after it, on the same row";
VIEW PRINT
LOCATE 20, 1
CLS 3
END
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
