' Prints, then computes for ever: stopped by the instruction limit, it has printed every line
' before basrun says why it stopped.
FOR I = 1 TO 300
    PRINT I; "of 300", STR$(I * 2)
NEXT I
DO
LOOP
