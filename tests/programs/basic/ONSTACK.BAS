' ON n GOSUB that never returns: each level keeps its return point on the stack until the
' stack pointer passes the stack's bottom, where "Out of stack space" ends the program with
' its report. No handler traps it.
ON ERROR GOTO Trap
Dive:
depth% = depth% + 1
IF depth% MOD 250 = 0 THEN PRINT depth%; "levels"
ON 1 GOSUB Dive
PRINT "not reached"
Trap:
PRINT "trapped"; depth%
RESUME NEXT
