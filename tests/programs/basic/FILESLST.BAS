' FILES on drive D:, a copy of FILESD: the layout of 18-character entries, four to a line on
' 80 columns, "<DIR> " after a directory, the current directory of the drive first and the
' free bytes last; the errors of names that match nothing.
ON ERROR GOTO trouble
PRINT "-- the root, named with a backslash"
FILES "D:\"
PRINT "-- the drive alone"
FILES "D:"
PRINT "-- a pattern"
FILES "D:*.TXT"
PRINT "-- a lower-case pattern in a subdirectory"
FILES "d:\subdir\*.dat"
PRINT "-- a name of its own"
FILES "D:\LONGNAME.DAT"
PRINT "-- after CHDIR the heading names the current directory, whatever is listed"
CHDIR "D:\SUBDIR"
FILES "D:*.TXT"
FILES "D:\G*.*"
PRINT "-- without an extension in the pattern only names without one match"
FILES "D:\B*"
FILES "D:\G*"
PRINT "-- exactly four entries end their line, and FILES ends one more"
FILES "D:\?????.*"
PRINT "-- no match"
FILES "D:\*.ZZZ"
PRINT "-- a missing directory"
FILES "D:\NOWHERE\*.*"
PRINT "-- a bad name"
FILES "D:\A+B"
PRINT "-- a drive that is not there"
FILES "Q:\"
END

trouble:
PRINT "error"; ERR
RESUME NEXT
