' '$DYNAMIC arrays at the 16-bit edges: a string array of exactly 64 KB does not fit the
' data segment (error 7), a dimension of 65536 elements is out of range (error 9), and string
' space is intact after both.
ON ERROR GOTO trouble
'$DYNAMIC
n% = 16383
DIM a$(n%)
PRINT "a$(16383)"; e%
e% = 0
lo% = -32767 - 1: hi% = 32767
DIM b%(lo% TO hi%)
PRINT "b%(-32768 TO 32767)"; e%
DIM c$(100)
FOR i% = 0 TO 100: c$(i%) = STRING$(200, 65 + i% MOD 26): NEXT i%
total& = 0
FOR i% = 0 TO 100: total& = total& + LEN(c$(i%)): NEXT i%
PRINT total&; FRE("") > 0
END
trouble:
e% = ERR
RESUME NEXT
