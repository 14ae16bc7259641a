' NAME old AS new: a rename, a move into a subdirectory, and each error NAME maps.
ON ERROR GOTO trouble
NAME "D:\ALPHA.TXT" AS "D:\OMEGA.TXT"
FILES "D:\*.TXT"
PRINT "-- into a subdirectory, lower case"
NAME "d:\beta" AS "d:\subdir\beta2"
FILES "D:\SUBDIR\B*"
PRINT "-- onto a name that exists"
NAME "D:\GAMMA.BAS" AS "D:\NOTES.TXT"
PRINT "-- a missing file"
NAME "D:\NONE" AS "D:\OTHER"
PRINT "-- into a missing directory"
NAME "D:\GAMMA.BAS" AS "D:\NOWHERE\GAMMA.BAS"
PRINT "-- across drives"
NAME "D:\GAMMA.BAS" AS "C:\GAMMA.BAS"
PRINT "-- a wildcard on either side"
NAME "D:\*.BAS" AS "D:\X.BAS"
NAME "D:\GAMMA.BAS" AS "D:\?.BAS"
PRINT "-- an open file, under either name"
OPEN "D:\GAMMA.BAS" FOR INPUT AS #1
NAME "D:\GAMMA.BAS" AS "D:\DELTA.BAS"
NAME "D:\OMEGA.TXT" AS "D:\GAMMA.BAS"
CLOSE #1
NAME "D:\GAMMA.BAS" AS "D:\DELTA.BAS"
FILES "D:\*.BAS"
END

trouble:
PRINT "error"; ERR
RESUME NEXT
