' CLS 0 clears everything above the key line and homes the cursor to the window's top.
FOR row = 1 TO 24: LOCATE row, 1: PRINT "row"; row; : NEXT
KEY ON
VIEW PRINT 3 TO 10
CLS 0
PRINT "home"; CSRLIN
