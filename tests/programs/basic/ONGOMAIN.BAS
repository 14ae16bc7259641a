' 10,000 errors raised inside an ON n GOSUB subroutine of a FUNCTION in another module, each
' trapped by this module's handler while a temporary string waits for the FUNCTION's result.
' That module counts its GOSUBs in their frames alone, this one also in the nesting level: the
' search still reaches this handler, frees the temporary and leaves the nesting level as it
' was, so no temporary leaks and each pass traps once.
DECLARE FUNCTION Fails% (n%)
ON ERROR GOTO handler
FOR i& = 1 TO 10000
  a$ = LEFT$("abc" + CHR$(65 + i& MOD 26), Fails%(2))
  passes& = passes& + 1
NEXT i&
PRINT passes&; "passes,"; traps&; "traps, error"; e%; "["; a$; "]"
b$ = "x" + "y" + "z"
PRINT b$; LEN(b$ + b$ + b$); Fails%(1)
GOSUB Plain
END
Plain:
PRINT "a GOSUB of this module returns"
RETURN
handler:
traps& = traps& + 1
e% = ERR
RESUME NEXT
