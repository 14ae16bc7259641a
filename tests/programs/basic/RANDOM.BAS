' The random-number generator: a fresh program always draws the same numbers. Each value is
' the 24-bit state over 2^24, so CDBL(RND(0)) * 2^24 shows the state itself.
PRINT RND; RND
PRINT RND(0); RND(0); RND(5)
' Zero is told by the pattern's upper word: a SINGLE too small to reach it draws no number.
a! = RND(0): tiny! = 1E-38: tiny! = tiny! / 1E+05: PRINT tiny! > 0; RND(tiny!) = a!
' A negative argument starts its own sequence, whatever came before; -0 counts as negative.
PRINT RND(-1); RND(-1); RND; RND(-1)
z! = 0: z! = -z!
PRINT RND(z!); state&(0)
' RANDOMIZE n sets bytes 1 and 2 from n's DOUBLE pattern and keeps byte 0; no draw.
r& = state&(0)
RANDOMIZE 0
PRINT state&(0) = (r& AND 255); HEX$(state&(0))
RANDOMIZE 12345
PRINT HEX$(state&(0)); RND
RANDOMIZE -1.5#
PRINT HEX$(state&(0))
' Byte 0 carries over from the draw before, so the same seed twice need not repeat a number.
RANDOMIZE 7: a! = RND: RANDOMIZE 7: b! = RND: RANDOMIZE 7
PRINT HEX$(state&(0)); a! = b!
' Integers, DOUBLE and expressions become the SINGLE the routine takes.
PRINT RND(1%) < 1; RND(2.5#) >= 0; RND(-3 + 1) = RND(-2)
' Dice.
FOR i% = 1 TO 12: PRINT INT(RND * 6) + 1; : NEXT: PRINT
END

FUNCTION state& (dummy%)
    state& = CLNG(CDBL(RND(0)) * 16777216#)
END FUNCTION
