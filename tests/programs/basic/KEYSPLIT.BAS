' A function-key string begun by INPUT and finished by INKEY$: F1 types "12", Enter ends the
' INPUT, and the rest of the string waits for the next reader.
KEY 1, "12" + CHR$(13) + "xy"
INPUT "number"; n
PRINT n
DO
  k$ = INKEY$
  IF k$ <> "" THEN PRINT "["; k$; "]"
LOOP UNTIL k$ = "y"
