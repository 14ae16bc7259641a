' MKDIR and RMDIR: the string goes to DOS as typed; DOS's access denied raises 75 (a name
' that exists, a directory that is not empty), any other error 76.
ON ERROR GOTO trouble
MKDIR "D:\NEW"
MKDIR "d:\new\deeper"
FILES "D:\N*"
FILES "D:\NEW\D*"
PRINT "-- a name that exists"
MKDIR "D:\NEW"
MKDIR "D:\BETA"
PRINT "-- inside a missing directory"
MKDIR "D:\NOWHERE\X"
PRINT "-- a directory that is not empty"
RMDIR "D:\NEW"
RMDIR "D:\SUBDIR"
PRINT "-- a missing directory"
RMDIR "D:\MISSING"
PRINT "-- emptied, then removed"
RMDIR "D:\NEW\DEEPER"
RMDIR "D:\NEW"
FILES "D:\N*"
END

trouble:
PRINT "error"; ERR
RESUME NEXT
