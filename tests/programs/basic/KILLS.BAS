' KILL with wildcards: every match deleted in name order, and a match that is open stops it
' with 55 after the matches before it are gone.
ON ERROR GOTO trouble
FOR i = 1 TO 3
  OPEN "K" + CHR$(48 + i) + ".KIL" FOR OUTPUT AS #1
  PRINT #1, i
  CLOSE #1
NEXT
OPEN "K2.KIL" FOR INPUT AS #2
PRINT "-- K2.KIL is open"
KILL "K?.KIL"
FILES "*.KIL"
CLOSE #2
KILL "*.KIL"
PRINT "-- all gone"
FILES "*.KIL"
PRINT "-- nothing to kill"
KILL "NONE.KIL"
PRINT "-- a directory is no file to kill"
KILL "D:\SUBDIR"
PRINT "-- in a subdirectory, a lower-case pattern"
KILL "d:\subdir\*.txt"
FILES "D:\SUBDIR\I*.*"
FILES "D:\SUBDIR\O*.*"
PRINT "-- a missing directory"
KILL "D:\NOWHERE\X"
PRINT "-- a bad name"
KILL "A+B"
PRINT "-- open on drive D:"
OPEN "D:\BETA" FOR APPEND AS #3
KILL "D:\BE*"
CLOSE
KILL "D:\BE*"
FILES "D:\B*"
END

trouble:
PRINT "error"; ERR
RESUME NEXT
