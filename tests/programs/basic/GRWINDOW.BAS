' WINDOW and PMAP: logical to physical and back, y upward without SCREEN and downward with it.
ON ERROR GOTO refused
SCREEN 2
PRINT "cursor"; POINT(0); POINT(1); POINT(2); POINT(3)
WINDOW (0, 0)-(1, 1)
PRINT "WINDOW: y up"; PMAP(1, 1); PMAP(0, 1); PMAP(0, 0); PMAP(1, 0)
PRINT "cursor"; POINT(0); POINT(1); POINT(2); POINT(3)
WINDOW SCREEN (0, 0)-(1, 1)
PRINT "WINDOW SCREEN: y down"; PMAP(1, 1); PMAP(0, 1)
' Corners in any order; round trips through both directions.
WINDOW (100, -50)-(-100, 50)
FOR x = -100 TO 100 STEP 50
  px = PMAP(x, 0): py = PMAP(x / 2, 1)
  PRINT x; "->"; px; py; "->"; PMAP(px, 2); PMAP(py, 3)
NEXT
' Ties go to the even pixel.
WINDOW (0, 0)-(639, 199): PRINT "ties"; PMAP(0.5, 0); PMAP(1.5, 0); PMAP(2.5, 0)
' A WINDOW stays through a mode change, rescaled to the new screen.
SCREEN 1: PRINT "SCREEN 1"; PMAP(639, 0); PMAP(0, 1)
WINDOW: PRINT "off"; PMAP(10, 0); PMAP(10, 1); POINT(2)
WINDOW (1, 1)-(1, 2)
PRINT PMAP(0, 4)
PRINT POINT(4)
PRINT POINT(-1)
SCREEN 0: WIDTH 80
PRINT PMAP(0, 0)
PRINT POINT(0)
WINDOW (0, 0)-(1, 1)
WINDOW
END
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
