' INKEY$ from redirected standard input: one byte a call, the line ends included; the end of the
' input ends the program as END does.
DO
  k$ = INKEY$
  PRINT ASC(k$);
LOOP
