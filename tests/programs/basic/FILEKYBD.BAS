' KYBD: as a file: INPUT$ takes keys without echo, INPUT # and LINE INPUT # cut them into items
' and lines (Enter is a carriage return; no line feed follows a key), one key of push-back;
' what KYBD: does not offer is error 5; WIDTH of a disk name is 5 too.
ON ERROR GOTO caught
OPEN "KYBD:" FOR INPUT AS #1
a$ = INPUT$(3, #1)
PRINT "INPUT$: "; a$
INPUT #1, n, w$
PRINT "INPUT #:"; n; w$
LINE INPUT #1, l$
PRINT "LINE INPUT #: "; l$
e% = 0: PRINT EOF(1): PRINT "EOF of KYBD:"; e%
e% = 0: PRINT LOF(1): PRINT "LOF of KYBD:"; e%
e% = 0: PRINT #1, "x": PRINT "PRINT # to KYBD:"; e%
e% = 0: WIDTH #1, 40: PRINT "WIDTH # of KYBD:"; e%
e% = 0: WIDTH "NUL", 40: PRINT "WIDTH of a disk name"; e%
e% = 0: WIDTH "CONS:", 0: PRINT "WIDTH 0"; e%
WIDTH "CONS:", 40
e% = 0: SEEK #1, 5: PRINT "SEEK # of KYBD:"; e%; SEEK(1)
e% = 0: IOCTL #1, "x": PRINT "IOCTL of KYBD:"; e%
CLOSE #1
' IOCTL of a disk file: DOS takes no control data for a file.
OPEN "io.txt" FOR OUTPUT AS #2
e% = 0: IOCTL #2, "x": PRINT "IOCTL of a file"; e%
e% = 0: x$ = IOCTL$(2): PRINT "IOCTL$ of a file"; e%
CLOSE
' The serial ports are not built yet: OPEN says so and ends the program.
OPEN "COM1:9600,N,8,1" FOR RANDOM AS #3
PRINT "not reached"
END

caught:
e% = ERR
RESUME NEXT
