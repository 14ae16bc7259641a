' VIEW: the viewport's corners, its origin and the graphics cursor at its centre.
ON ERROR GOTO refused
SCREEN 1
VIEW (100, 50)-(200, 150)
PRINT "VIEW"; POINT(0); POINT(1); PMAP(0, 0); PMAP(0, 1)
' Corners in any order.
VIEW (200, 150)-(100, 50)
PRINT "swapped"; POINT(0); POINT(1)
' VIEW SCREEN keeps absolute coordinates: the cursor is the whole screen's centre.
VIEW SCREEN (10, 10)-(50, 50)
PRINT "SCREEN"; POINT(0); POINT(1)
' A WINDOW maps onto the viewport.
VIEW (0, 0)-(100, 100): WINDOW (0, 0)-(10, 10)
PRINT "WINDOW"; PMAP(5, 0); PMAP(5, 1); PMAP(10, 0)
VIEW
PRINT "whole screen"; POINT(0); POINT(1); PMAP(10, 0)
VIEW (10, 10)-(10, 50)
VIEW (10, 10)-(50, 10)
VIEW (0, 0)-(320, 100)
VIEW (0, 0)-(319, 200)
VIEW (-1, 0)-(10, 10)
SCREEN 0: WIDTH 80
VIEW (1, 1)-(5, 5)
VIEW
END
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
