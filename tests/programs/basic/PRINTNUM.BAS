' Numbers as PRINT writes them, with standard output redirected.
PRINT 5
PRINT -5
PRINT 0.5
PRINT -0.25
a! = 2 / 3: PRINT a!
d# = 2# / 3: PRINT d#
' Held as 99999997952 and as .00999999977648: the seventh digit rounds up and the carry runs
' through every digit, so both print as a power of ten.
big! = 1E+11: PRINT big!
small! = .01: PRINT small!
PRINT 1E+06
PRINT 1D+15
PRINT 1D+16
PRINT 1D-100
PRINT 1E-07
PRINT 1E-08
PRINT 1.5E-07
x! = 12345678: PRINT x!
n& = -2147483647 - 1: PRINT n&
PRINT STR$(-7); STR$(7); HEX$(255); OCT$(8); HEX$(0); HEX$(-1&)
WRITE 5, "A", -1.5
WRITE
