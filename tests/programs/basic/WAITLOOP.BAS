' A WAIT whose condition never holds, on bit 0 of the status register, which is always
' set: the xor-mask clears it. The instruction limit stops it.
PRINT "waiting"
WAIT &H379, 1, 1
PRINT "never here"
