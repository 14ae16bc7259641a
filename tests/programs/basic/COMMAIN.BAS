' The main module of a program of two modules (COMLIB.BAS is the other): COMMON SHARED
' variables and an array, FUNCTIONs and SUBs of the other module, and the errors raised there.
DECLARE FUNCTION describe$ (n%)
DECLARE FUNCTION scaled# (x#)
DECLARE SUB fill ()
DECLARE SUB fail (code%)
DECLARE SUB careful (a%, b%)
COMMON SHARED count%, label$, factor#, values%()
10 ON ERROR GOTO 900
20 count% = 3: label$ = "items": factor# = 2.5
30 DIM values%(1 TO 4)
' A FUNCTION of the other module reads two COMMON variables: " 3 items".
40 PRINT describe$(count%)
' Another multiplies by the COMMON DOUBLE: " 10  1.25 ".
50 PRINT scaled#(4); scaled#(.5)
' A SUB of the other module fills the COMMON array and sets count%: " 3  12  4 ".
60 fill
70 PRINT values%(1); values%(4); count%
' An error in the other module, which has no handler, is trapped by this module's handler:
' ERL is the CALL's line and RESUME NEXT goes on after the CALL: "error 7 in line 80",
' "after fail".
80 fail 7
90 PRINT "after fail"
' The other module's own handler, set inside its SUB, serves the error raised there:
' "COMLIB trapped 11 in line 23", "careful goes on", then "done".
100 careful 1, 0
110 PRINT "done"
120 END
900 PRINT "error"; ERR; "in line"; ERL
910 RESUME NEXT
