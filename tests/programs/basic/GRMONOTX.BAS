' SCREEN 1 on a monochrome adapter is refused and leaves the text screen as it was.
ON ERROR GOTO refused
LOCATE 3, 5: PRINT "text before";
SCREEN 1
PRINT " and after"
END
refused:
LOCATE 5, 1: PRINT "error"; ERR
LOCATE 3, 16
RESUME NEXT
