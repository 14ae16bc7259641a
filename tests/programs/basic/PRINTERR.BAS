' An error in the middle of a WRITE ends the statement: after RESUME NEXT, PRINT writes plainly
' again (no quotes, no commas) on the same line, where WRITE left off.
ON ERROR GOTO handler
z = 0
WRITE "a", 1 / z
PRINT "after"; 5
WRITE "b", 2
END
handler: RESUME NEXT
