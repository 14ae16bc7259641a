' Under $DYNAMIC a DIM with constant bounds makes a dynamic array: its bounds are checked when
' the DIM runs, where ON ERROR traps them. A static array may fill its whole segment.
ON ERROR GOTO Trap
DIM full%(32767)
full%(32767) = 7: PRINT full%(32767)
' $DYNAMIC
DIM E(10 TO 9)
PRINT "after"
DIM F(1 TO 3)
F(3) = 2.5: PRINT F(3); UBOUND(F)
ERASE F
DIM F(5)
PRINT UBOUND(F)
END
Trap:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
