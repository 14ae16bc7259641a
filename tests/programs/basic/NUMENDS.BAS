' CLNG at the ends of the LONG range and SGN of a negative zero, through variables so that
' the run-time does the work.
ON ERROR GOTO 100
d# = 2147483647.4#: PRINT CLNG(d#)
d# = -2147483648.5#: PRINT CLNG(d#)
d# = 2147483647.5#: PRINT CLNG(d#)
d# = 2147483648#: PRINT CLNG(d#)
d# = -2147483649#: PRINT CLNG(d#)
z! = 0: z! = -z!: PRINT SGN(z!); SGN(-.5); SGN(2E-30)
END
100 PRINT "error"; ERR: RESUME NEXT
