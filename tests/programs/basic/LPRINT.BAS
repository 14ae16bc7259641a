' LPRINT, LPRINT USING, LPOS and WIDTH LPRINT on LPT1; what LPT1 printed is expected/LPRINT.prn.
' 80 characters at width 80 wrap after the 80th; the statement's own line end is an empty line.
LPRINT STRING$(80, "w")
PRINT "after the wrap"; LPOS(1)
' TAB moves the head; LPOS follows it during the statement.
LPRINT "A"; TAB(10); "B"; : P = LPOS(0): LPRINT
PRINT "after TAB(10) and B"; P
LPRINT "abc";
PRINT "LPOS(0) ="; LPOS(0); "LPOS(1) ="; LPOS(1)
LPRINT
' A backspace at column 0 leaves the head there.
LPRINT CHR$(8);
PRINT "after a backspace at column 0"; LPOS(1)
LPRINT "xy"; CHR$(8);
PRINT "after xy and a backspace"; LPOS(1)
LPRINT
' A narrower printer wraps sooner; 255 never wraps.
WIDTH LPRINT 10
LPRINT "123456789012345"
WIDTH LPRINT 255
LPRINT STRING$(100, "n");
PRINT "after 100 at width 255"; LPOS(1)
LPRINT
WIDTH LPRINT 80
LPRINT USING "##.## & #"; 3.14159; "pi"; 7
ON ERROR GOTO Failed
PRINT "LPOS(4)": PRINT LPOS(4)
PRINT "LPOS(-1)": PRINT LPOS(-1)
PRINT "WIDTH LPRINT 0": WIDTH LPRINT 0
PRINT "WIDTH LPRINT 256": WIDTH LPRINT 256
LPRINT "still 80 wide"; LPOS(1)
END
Failed:
PRINT " error"; ERR
RESUME NEXT
