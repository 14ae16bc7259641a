' LINE INPUT takes the whole line as it is: leading blanks, commas and quotes kept; its prompt
' is written exactly as given, with no question mark. LINE INPUT; leaves the line open. Input
' comes in groups of 16 characters; one that would pass 255 is dropped: of 258, 240 + 2 stay.
LINE INPUT "Line: "; a$
PRINT "["; a$; "]"
LINE INPUT b$
PRINT "["; b$; "]"
LINE INPUT c$
PRINT LEN(c$); RIGHT$(c$, 3)
LINE INPUT ; "Open: "; d$
PRINT "|"; d$
DIM f AS STRING * 5
LINE INPUT f
PRINT "["; f; "]"
' No more input: error 62 is reported and ends the program.
LINE INPUT e$
PRINT "not reached"
