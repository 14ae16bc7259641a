' Addresses and segments are 16-bit words: -32768 to 65535 are taken (65535 and -1 are the same
' address), anything beyond is Overflow, trappable like any error.
ON ERROR GOTO Trap
DEF SEG = 47104
POKE 65535, 7: PRINT PEEK(-1)
POKE 4000.6, 9: PRINT PEEK(4001)
far& = 65535: POKE far&, 8: PRINT PEEK(far&)
POKE 65536, 0
PRINT PEEK(65536)
POKE -32769, 0
far& = far& + 1: PRINT PEEK(far&)
DEF SEG = 65536
DEF SEG
PRINT "end"
END
Trap:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
