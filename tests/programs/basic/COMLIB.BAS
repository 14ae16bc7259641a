' The second module of COMMAIN: its COMMON names are its own, their places the main module's.
COMMON SHARED total%, title$, mult#, v%()
' This module's error handler, set by careful.
libtrap:
PRINT "COMLIB trapped"; ERR; "in line"; ERL
RESUME NEXT

FUNCTION describe$ (n%)
  describe$ = STR$(n%) + " " + title$
END FUNCTION

FUNCTION scaled# (x#)
  scaled# = x# * mult#
END FUNCTION

SUB fill
  FOR i% = LBOUND(v%) TO UBOUND(v%): v%(i%) = i% * total%: NEXT i%
  total% = UBOUND(v%)
END SUB

SUB careful (a%, b%)
  ON ERROR GOTO libtrap
  PRINT a% \ b%
  PRINT "careful goes on"
  ON ERROR GOTO 0
END SUB

SUB fail (code%)
  ERROR code%
END SUB
