' The program damages the run-time's own state: POKE changes the first slot of the error-time
' hook list (offset C0h of the data segment). The next error finds the slot holding no routine,
' and the machine stops as on a jump into garbage: one line on standard error, exit code 2.
PRINT "before"
POKE &HC0, PEEK(&HC0) XOR 1
ERROR 5
PRINT "never printed"
