' ENVIRON, ENVIRON$ by name and by number, on the environment basrun gives with --env.
DIM SHARED code AS INTEGER
ON ERROR GOTO Trap

FOR n = 1 TO 5
    PRINT n; "["; LEFT$(ENVIRON$(n), 20); "]"
NEXT
PRINT "255 ["; ENVIRON$(255); "]"
PRINT "path ["; ENVIRON$("path"); "]  PATH ["; ENVIRON$("PATH"); "]"
PRINT "GREET ["; ENVIRON$("GREET"); "]  GREETING ["; ENVIRON$("GREETING"); "]"

ENVIRON "PATH=;"
PRINT "PATH=; deletes: PATH ["; ENVIRON$("PATH"); "] 2 ["; ENVIRON$(2); "]"
ENVIRON "PAD"+"=;"
ENVIRON "GREETING = hi there"
ENVIRON "A B"
PRINT "replaced last: 2 ["; ENVIRON$(2); "] 3 ["; ENVIRON$(3); "] A ["; ENVIRON$("A"); "]"

PRINT "ENVIRON of bad text:";
RESTORE BadAssignments
FOR i = 1 TO 4
    READ t$
    code = 0
    ENVIRON t$
    PRINT code;
NEXT
PRINT
BadAssignments:
DATA "X", "", " X=1", "=1"

PRINT "ENVIRON$ of bad names:";
RESTORE BadNames
FOR i = 1 TO 3
    READ t$
    code = 0
    v$ = ENVIRON$(t$)
    PRINT code;
NEXT
PRINT
BadNames:
DATA "", "A=B", "A B"

PRINT "ENVIRON$ of bad numbers:";
FOR i = 1 TO 3
    READ k
    code = 0
    v$ = ENVIRON$(k)
    PRINT code;
NEXT
PRINT
DATA 0, 256, -1

count = 0
code = 0
DO
    count = count + 1
    ENVIRON "F" + LTRIM$(STR$(count)) + "=0123456789"
LOOP UNTIL code <> 0 OR count > 100
PRINT "filled after"; count - 1; "with error"; code
PRINT "1 ["; ENVIRON$(1); "] last F ["; ENVIRON$("F" + LTRIM$(STR$(count - 1))); "]"
code = 0
ENVIRON "F2=" + STRING$(40, "y")
PRINT "too long for the room:"; code; "and F2 is gone ["; ENVIRON$("F2"); "]"
ENVIRON "F1=;"
code = 0
ENVIRON "G=1"
PRINT "room again:"; code; "G ["; ENVIRON$("G"); "]"
END

Trap:
code = ERR
RESUME NEXT
