' PRINT of an INTEGER, a SINGLE and a string in print zones, to redirected output.
' Ends with the lines printed.
CONST LINES = 20000
DEFINT A-Z
FOR I = 1 TO LINES
    PRINT I, I * 1.5, STR$(I)
NEXT I
PRINT LINES; LINES
