' RESET closes every file, writing out what was buffered, and frees their numbers.
ON ERROR GOTO trouble
OPEN "RESET1.TMP" FOR OUTPUT AS #1
OPEN "RESET2.TMP" FOR OUTPUT AS #7
PRINT #1, "kept"
PRINT #7, "also kept"
RESET
PRINT "free:"; FREEFILE
PRINT "-- #1 is closed"
PRINT #1, "lost"
OPEN "RESET1.TMP" FOR INPUT AS #1
LINE INPUT #1, a$
PRINT a$
OPEN "RESET2.TMP" FOR INPUT AS #2
LINE INPUT #2, a$
PRINT a$
RESET
KILL "RESET?.TMP"
RESET
PRINT "done"
END

trouble:
PRINT "error"; ERR
RESUME NEXT
