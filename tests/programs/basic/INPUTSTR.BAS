' INPUT$ reads characters from redirected standard input as they are, line ends included, with
' no echo; INPUT$(0) is empty and a negative count is error 5. A file number names an open file,
' and none is open, so INPUT$ of a file and INPUT # are error 52. The end of the input is error 62.
ON ERROR GOTO trap
a$ = INPUT$(3): PRINT "["; a$; "]"
b$ = INPUT$(4): PRINT LEN(b$); ASC(MID$(b$, 2)); ASC(MID$(b$, 3))
PRINT "["; INPUT$(0); "]"
c$ = INPUT$(-1)
c$ = INPUT$(2, 1)
INPUT #1, n%
LINE INPUT #1, l$
' INPUT takes the rest of the line after what INPUT$ left.
INPUT x$: PRINT "["; x$; "]"
c$ = INPUT$(10)
PRINT "end"
END
trap:
PRINT "error"; ERR
RESUME NEXT
