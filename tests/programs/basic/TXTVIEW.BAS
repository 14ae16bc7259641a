' VIEW PRINT: the text window's bounds, with the key line on and off.
ON ERROR GOTO refused
FOR row = 1 TO 24: LOCATE row, 70: PRINT row; : NEXT
KEY ON
VIEW PRINT 1 TO 25
VIEW PRINT 0 TO 5
VIEW PRINT 6 TO 5
VIEW PRINT 3 TO 6
PRINT "at the window's top"; CSRLIN
LOCATE 7, 1
' Scrolling stays inside the window.
FOR i = 1 TO 5: PRINT "line"; i: NEXT
VIEW PRINT
PRINT "the whole screen"; CSRLIN
LOCATE 24, 1: PRINT "last row of the window";
KEY OFF
VIEW PRINT 10 TO 25
LOCATE 25, 1: PRINT "row 25 in the window"; CSRLIN;
LOCATE 12, 1: PRINT "refused in lines"; refused$
END
refused:
refused$ = refused$ + STR$(ERL)
RESUME NEXT
