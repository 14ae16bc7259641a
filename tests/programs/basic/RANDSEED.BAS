' RANDOMIZE without an argument asks for an INTEGER seed, which becomes bytes 1 and 2 of the
' generator's state (its low byte into byte 1); byte 0 stays. A wrong answer asks again.
RANDOMIZE
PRINT HEX$(CLNG(CDBL(RND(0)) * 16777216#)); RND
RANDOMIZE
PRINT HEX$(CLNG(CDBL(RND(0)) * 16777216#))
