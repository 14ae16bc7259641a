' RND calls: the sum of CALLS draws from a fresh generator.
' Prints the sum and the calls made.
CONST CALLS = 1000000
S# = 0
FOR I& = 1 TO CALLS
    S# = S# + RND
NEXT I&
PRINT S#; CALLS
