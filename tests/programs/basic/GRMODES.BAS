' SCREEN over every mode: the BIOS mode each gives on this display, or the refusal, after
' which the screen is as it was.
ON ERROR GOTO refused
DEF SEG = 0
FOR m = 0 TO 14
  refused = 0
  SCREEN 0: SCREEN m
  IF refused THEN PRINT "SCREEN"; m; "refused, BIOS mode still"; PEEK(&H449) ELSE PRINT "SCREEN"; m; "BIOS mode"; PEEK(&H449)
NEXT
END
refused:
refused = -1
RESUME NEXT
