x = 1
PRINT x
