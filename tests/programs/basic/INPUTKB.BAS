' INPUT$ from the keyboard: the characters typed, with no echo. Keys without a character (Up, F2
' with no text) are skipped, F1's text comes one character at a time, Enter and Esc are
' characters like any other, and file number 255 is the keyboard too. Waiting for more keys than
' the script types ends the run: exit code 3.
ON ERROR GOTO trap
KEY 1, "hi"
a$ = INPUT$(3): PRINT "["; a$; "]"
b$ = INPUT$(2): PRINT "["; b$; "]"
c$ = INPUT$(2): PRINT ASC(c$); ASC(MID$(c$, 2))
d$ = INPUT$(4): PRINT "["; d$; "]"
e$ = INPUT$(1, 255): PRINT "["; e$; "]"
PRINT "["; INPUT$(0); "]"
f$ = INPUT$(-1)
' The line editor echoes; INPUT$ before it left nothing behind.
LINE INPUT "line: "; g$: PRINT "["; g$; "]"
h$ = INPUT$(3)
PRINT "not reached"
trap:
PRINT "error"; ERR
RESUME NEXT
