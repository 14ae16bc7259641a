' Straight recursion with a value pending at every level: each level of Fact# takes 38 bytes
' of stack (the far return address 4, the frame's own words 10, the argument's far address 4,
' the result 8, the copy of n% - 1 that is passed 2, the pending n% spilled 10). The default
' stack of 2 KB holds some 43 levels: 40! is computed, and 150! ends the program with "Out of stack
' space", which no handler traps.
DECLARE FUNCTION Fact# (n%)
ON ERROR GOTO Trap
PRINT Fact#(40)
PRINT Fact#(150)
PRINT "not reached"
Trap:
PRINT "trapped"
RESUME NEXT

FUNCTION Fact# (n%)
    IF n% <= 1 THEN Fact# = 1 ELSE Fact# = n% * Fact#(n% - 1)
END FUNCTION
