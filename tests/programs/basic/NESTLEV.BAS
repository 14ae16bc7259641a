' 10,000 errors raised inside a GOSUB of a FUNCTION in another module, each trapped by this
' module's handler while a temporary string of this module waits for the FUNCTION's result.
' Each trap must free that temporary and leave the nesting level where it was: no temporary
' leaks, so no "String formula too complex", and exactly one trap per pass.
DECLARE FUNCTION Fails% (n%)
ON ERROR GOTO handler
FOR i& = 1 TO 10000
  a$ = LEFT$("abc" + CHR$(65 + i& MOD 26), Fails%(2))
  passes& = passes& + 1
NEXT i&
PRINT passes&; "passes,"; traps&; "traps, error"; e%; "["; a$; "]"
b$ = "x" + "y" + "z"
PRINT b$; LEN(b$ + b$ + b$)
END
handler:
traps& = traps& + 1
e% = ERR
RESUME NEXT
