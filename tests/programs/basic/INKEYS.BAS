' INKEY$ of the keys INKEYS.KEY types: characters as themselves, extended keys as CHR$(0) and the
' scan code, function keys as their KEY strings when they have one (F2's 20 characters keep 15),
' and the user keys 15-25 of KEY n, string. INKEY$ never waits: with nothing typed yet it is "".
ON ERROR GOTO refused
PRINT "at once:"; LEN(INKEY$)
KEY 1, "LIST" + CHR$(13)
KEY 2, "abcdefghijklmnopqrst"
KEY 31, "*"
KEY 15, CHR$(4) + CHR$(30)
KEY 25, CHR$(1) + CHR$(59)
KEY 26, "xx"
KEY 15, "x"
KEY 11, "up"
KEY 0, ""
DO
  k$ = INKEY$
  IF k$ <> "" THEN
    FOR i = 1 TO LEN(k$): PRINT ASC(MID$(k$, i, 1)); : NEXT
    PRINT
  END IF
LOOP UNTIL k$ = "."
' Emptied, F1 is CHR$(0) + CHR$(59) again.
KEY 1, ""
DO: k$ = INKEY$: LOOP WHILE k$ = ""
PRINT ASC(k$); ASC(MID$(k$, 2))
END
refused:
PRINT "KEY refused, error"; ERR
RESUME NEXT
