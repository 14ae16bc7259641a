' The first program: a greeting, and a count to show that loops and numbers work.
PRINT "Hello from basrun!"
FOR i = 1 TO 5
    PRINT i;
NEXT i
PRINT
PRINT "The square root of 2 is"; SQR(2)
