' OUT, INP and WAIT on the machine's devices: the parallel port at 378h, the interrupt
' controller's mask register at 21h, and a port with nothing on it.
ON ERROR GOTO trapped
OUT &H378, &HA5
PRINT "data latch"; INP(&H378)
OUT 888, 0
PRINT "data latch"; INP(888&)
mask = INP(&H21)
OUT &H21, mask OR &H80
PRINT "PIC mask bit 7"; (INP(&H21) AND &H80) \ &H80
OUT &H21, mask
PRINT "PIC mask restored"; INP(&H21) = mask
PRINT "nothing on 2F0h"; INP(&H2F0)
PRINT "status low bits"; INP(&H379) AND 7
' Bits 2-0 of the status register are always set: WAIT returns at once.
WAIT &H379, 4
PRINT "waited for status bit 2"
' The latch holds 0; the xor-mask turns its bit 0 into a set bit.
WAIT &H378, 1, 1
PRINT "waited with xor-mask"
' A value or a mask outside 0-255 is an illegal function call; the latch keeps its byte.
PRINT "OUT 256": OUT &H378, 256
PRINT "OUT -1": OUT &H378, -1
PRINT "latch"; INP(&H378)
PRINT "and-mask 256": WAIT &H379, 256
PRINT "xor-mask -1": WAIT &H379, 1, -1
' A port passes as an address does: -1 is FFFFh, 65536 overflows the word.
PRINT "INP(-1)"; INP(-1)
PRINT "INP(65536)": x = INP(65536)
PRINT "done"
END
trapped:
PRINT "error"; ERR
RESUME NEXT
