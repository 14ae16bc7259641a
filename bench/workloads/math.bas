' SIN, EXP and LOG evaluations on DOUBLE arguments in (0, 1].
' Prints the sum of the results and the evaluations done, three an iteration.
CONST ITERATIONS = 300000
S# = 0
FOR I& = 1 TO ITERATIONS
    X# = CDBL(I&) / ITERATIONS
    S# = S# + SIN(X#) + EXP(X#) + LOG(X#)
NEXT I&
PRINT S#; 3 * ITERATIONS
