' DOUBLE accumulation of a SINGLE expression with a square root and a division.
' Prints the sum and the iterations done.
CONST ITERATIONS = 1000000
S# = 0
FOR I = 1 TO ITERATIONS
    S# = S# + SQR(I) * 1.0001 / (I + 1)
NEXT I
PRINT S#; ITERATIONS
