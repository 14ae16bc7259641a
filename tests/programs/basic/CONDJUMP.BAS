' The six comparisons of each type in the conditions of IF, ELSEIF, WHILE, DO WHILE and DO
' UNTIL (at the top and at the bottom) and SELECT CASE, each pair taken less, equal and
' greater; then values of every numeric type as conditions by themselves. A line shows, for
' each comparison, T when the branch was taken and F when it was not.
DEFINT A-Z
DECLARE SUB Integers (a, b)
DECLARE SUB Longs (a&, b&)
DECLARE SUB Singles (a!, b!)
DECLARE SUB Doubles (a#, b#)
DECLARE SUB Strings (a$, b$)
DECLARE SUB Mixed (a, b#)
DECLARE FUNCTION Mark$ (taken)
PRINT "        =  <> <  >  <= >="
Integers -32768, 32767: Integers 5, 5: Integers 32767, -32768
Longs -2147483648, 2147483647: Longs 70000, 70000: Longs 70001, 70000
Singles -1.5, 1.25: Singles .1, .1: Singles 3E+38, -3E+38
Doubles -1D-300, 0: Doubles 1 / 3, 1 / 3: Doubles 2, 1.9999999999
Strings "ABC", "ABD": Strings "same", "same": Strings "b", "abc"
Strings "", "A": Strings "AB", "A"
Mixed 2, 2.5: Mixed 3, 3: Mixed 3, 2.999
' The loops: passes each makes.
i = 0: WHILE i < 3: i = i + 1: WEND: PRINT "WHILE <"; i
l& = 100000: DO WHILE l& >= 99998: l& = l& - 1: LOOP: PRINT "DO WHILE >="; l&
x! = 0: DO UNTIL x! > 1: x! = x! + .5: LOOP: PRINT "DO UNTIL >"; x!
d# = 10: DO: d# = d# / 2: LOOP WHILE d# <> 1.25: PRINT "LOOP WHILE <>"; d#
s$ = "": DO: s$ = s$ + "x": LOOP UNTIL s$ = "xxx": PRINT "LOOP UNTIL = "; s$
' Values as conditions.
FOR k = 0 TO 1
    n = k: l& = k * 65536: x! = k / 4: d# = k / 1D+200
    PRINT "value"; k; ":"; Mark$(n);
    IF l& THEN PRINT " T";  ELSE PRINT " F";
    IF x! THEN PRINT " T";  ELSE PRINT " F";
    IF d# THEN PRINT " T";  ELSE PRINT " F";
    c = 0: WHILE l&: c = c + 1: l& = 0: WEND: PRINT c;
    c = 0: DO WHILE d#: c = c + 1: d# = 0: LOOP: PRINT c
NEXT k
' An INTEGER against 0, and a LONG and a DOUBLE against 0, in IF, WHILE and DO.
FOR k = -2 TO 1
    n = k * 16384: l& = n: d# = n
    PRINT "against 0:"; n;
    IF n = 0 THEN PRINT " T";  ELSE PRINT " F";
    IF n <> 0 THEN PRINT " T";  ELSE PRINT " F";
    IF l& = 0 THEN PRINT " T";  ELSE PRINT " F";
    IF d# <> 0 THEN PRINT " T";  ELSE PRINT " F";
    c = 0: p = n: WHILE p <> 0: c = c + 1: p = 0: WEND: PRINT c;
    c = 0: p = n: DO UNTIL p = 0: c = c + 1: p = 0: LOOP: PRINT c
NEXT k
' SELECT CASE with values, IS and ranges of each type.
FOR k = 1 TO 4
    PRINT "case"; k; ":";
    SELECT CASE k
        CASE 1: PRINT " one";
        CASE IS > 3: PRINT " above three";
        CASE 2 TO 3: PRINT " two to three";
    END SELECT
    SELECT CASE k * 100000
        CASE IS < 150000: PRINT " <150000";
        CASE 200000 TO 300000: PRINT " 200000-300000";
        CASE ELSE: PRINT " else";
    END SELECT
    SELECT CASE k / 2
        CASE .5: PRINT " .5";
        CASE IS >= 2: PRINT " >=2";
        CASE 1 TO 1.5: PRINT " 1-1.5";
    END SELECT
    SELECT CASE CHR$(64 + k)
        CASE "A": PRINT " A"
        CASE "B" TO "C": PRINT " B-C"
        CASE IS <> "A": PRINT " not A"
    END SELECT
NEXT k

FUNCTION Mark$ (taken)
    IF taken THEN Mark$ = " T" ELSE Mark$ = " F"
END FUNCTION

SUB Doubles (a#, b#)
    PRINT "DOUBLE  ";
    IF a# = b# THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a# <> b# THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a# < b# THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a# > b# THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a# <= b# THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a# >= b# THEN PRINT "T" ELSE PRINT "F"
END SUB

SUB Integers (a, b)
    PRINT "INTEGER ";
    IF a = b THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a <> b THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a < b THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a > b THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a <= b THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a >= b THEN PRINT "T" ELSE PRINT "F"
END SUB

' In the ELSEIF of a block IF.
SUB Longs (a&, b&)
    PRINT "LONG    ";
    IF a& = 12345 THEN
        PRINT "?";
    ELSEIF a& = b& THEN
        PRINT "T  ";
    ELSE
        PRINT "F  ";
    END IF
    IF a& = 12345 THEN
        PRINT "?";
    ELSEIF a& <> b& THEN
        PRINT "T  ";
    ELSE
        PRINT "F  ";
    END IF
    IF a& = 12345 THEN
        PRINT "?";
    ELSEIF a& < b& THEN
        PRINT "T  ";
    ELSE
        PRINT "F  ";
    END IF
    IF a& = 12345 THEN
        PRINT "?";
    ELSEIF a& > b& THEN
        PRINT "T  ";
    ELSE
        PRINT "F  ";
    END IF
    IF a& = 12345 THEN
        PRINT "?";
    ELSEIF a& <= b& THEN
        PRINT "T  ";
    ELSE
        PRINT "F  ";
    END IF
    IF a& = 12345 THEN
        PRINT "?";
    ELSEIF a& >= b& THEN
        PRINT "T"
    ELSE
        PRINT "F"
    END IF
END SUB

' An INTEGER against a DOUBLE compares as DOUBLE.
SUB Mixed (a, b#)
    PRINT "MIXED   ";
    IF a = b# THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a <> b# THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a < b# THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a > b# THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a <= b# THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a >= b# THEN PRINT "T" ELSE PRINT "F"
END SUB

' In WHILE and DO conditions: a loop that runs at most one pass says whether it ran; the
' loops at the bottom run their body twice when the condition holds.
SUB Singles (a!, b!)
    PRINT "SINGLE  ";
    t = 0: p! = a!: WHILE p! = b!: t = 1: p! = b! + 1: WEND: PRINT MID$("FT", t + 1, 1); "  ";
    t = 0: DO WHILE a! <> b!: t = 1: EXIT DO: LOOP: PRINT MID$("FT", t + 1, 1); "  ";
    t = 0: DO UNTIL a! >= b!: t = 1: EXIT DO: LOOP: PRINT MID$("FT", t + 1, 1); "  ";
    c = 0: DO: c = c + 1: IF c = 2 THEN EXIT DO
    LOOP WHILE a! > b!: PRINT MID$("FT", c, 1); "  ";
    c = 0: DO: c = c + 1: IF c = 2 THEN EXIT DO
    LOOP UNTIL a! > b!: PRINT MID$("FT", c, 1); "  ";
    t = 0: DO UNTIL a! < b!: t = 1: EXIT DO: LOOP: PRINT MID$("FT", t + 1, 1)
END SUB

SUB Strings (a$, b$)
    PRINT "STRING  ";
    IF a$ = b$ THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a$ <> b$ THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a$ < b$ THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a$ > b$ THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a$ <= b$ THEN PRINT "T  ";  ELSE PRINT "F  ";
    IF a$ >= b$ THEN PRINT "T" ELSE PRINT "F"
END SUB
