' String limits as a program meets them: a concatenation of 32768 characters is an illegal
' function call, and a string assigned to itself keeps its value.
ON ERROR GOTO 100
a$ = STRING$(16384, "x")
b$ = a$ + a$: PRINT "joined"; LEN(b$)
c$ = a$ + LEFT$(a$, 100): PRINT LEN(c$)
a$ = a$: PRINT LEN(a$); LEFT$(a$, 3)
END
100 PRINT "error"; ERR: RESUME NEXT
