' The FUNCTION of NESTLEV.BAS: its error comes from inside a GOSUB.
FUNCTION Fails% (n%)
  GOSUB oops
  Fails% = n%
  EXIT FUNCTION
oops:
  ERROR 5
  RETURN
END FUNCTION
