' LOCK and UNLOCK: the errors raised before DOS is asked, for a file not open and for ranges
' that are no records; a range of a sequential file is the whole file.
ON ERROR GOTO caught

e% = 0: LOCK #4: PRINT "LOCK of a file not open"; e%
e% = 0: UNLOCK 4, 1 TO 2: PRINT "UNLOCK of a file not open"; e%

OPEN "locks.dat" FOR RANDOM AS #1 LEN = 16
e% = 0: LOCK #1, 0: PRINT "record 0"; e%
e% = 0: LOCK #1, -3 TO 2: PRINT "first below 1"; e%
e% = 0: LOCK #1, 2 TO 0: PRINT "last below 1"; e%
e% = 0: LOCK #1, 5 TO 3: PRINT "last two below the first"; e%
e% = 0: UNLOCK #1, TO 0: PRINT "TO 0"; e%
e% = 0: LOCK #1, 300000000 TO 300000001: PRINT "offset past 32 bits"; e%
CLOSE #1

OPEN "locks.bin" FOR BINARY AS #1
e% = 0: LOCK #1, 0 TO 4: PRINT "byte 0"; e%
e% = 0: UNLOCK 1, 9 TO 7: PRINT "bytes 9 to 7"; e%
CLOSE #1
END

caught:
e% = ERR
RESUME NEXT
