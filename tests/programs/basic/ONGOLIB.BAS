' The FUNCTION of ONGOMAIN.BAS: its error comes from inside a subroutine entered by ON n GOSUB.
FUNCTION Fails% (n%)
  ON n% GOSUB fine, oops
  Fails% = n%
  EXIT FUNCTION
fine:
  RETURN
oops:
  ERROR 5
  RETURN
END FUNCTION
