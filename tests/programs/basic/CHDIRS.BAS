' CHDIR: the string goes to DOS as typed; a missing directory or a file raises 76.
ON ERROR GOTO trouble
CHDIR "d:\subdir"
FILES "D:*.TXT"
CHDIR "D:.."
FILES "D:*.TXT"
PRINT "-- a missing directory"
CHDIR "D:\NOWHERE"
PRINT "-- a file"
CHDIR "D:\BETA"
PRINT "-- an empty name"
CHDIR ""
PRINT "-- the current directory stays"
FILES "D:*.TXT"
END

trouble:
PRINT "error"; ERR
RESUME NEXT
