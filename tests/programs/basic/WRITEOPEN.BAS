' A WRITE or a PRINT USING that ends with a separator leaves the line open, and the statement
' after it is an ordinary PRINT: neither's mode outlives its statement.
WRITE 1; : PRINT 2
WRITE "a", : PRINT "b"; 3
PRINT USING "<#>"; 4; : PRINT 5
