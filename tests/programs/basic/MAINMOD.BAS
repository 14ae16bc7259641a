' The main module of a program of two modules: it hands the work to UTILMOD through a SUB,
' a FUNCTION and the blank COMMON; the error that ends the program is computed by both.
DECLARE SUB accumulate (n%)
DECLARE SUB finish (code%)
DECLARE FUNCTION doubled% (n%)
COMMON SHARED total%
FOR i% = 1 TO 4: accumulate i%: NEXT
finish doubled%(total%)
