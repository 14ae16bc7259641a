' Sequential files: PRINT #, WRITE #, INPUT #, LINE INPUT #, INPUT$, EOF, LOC, LOF and SEEK,
' Ctrl-Z, APPEND, and the errors of the wrong mode.
ON ERROR GOTO caught

' PRINT # and WRITE #: columns, zones, a trailing semicolon, widths; then read back.
OPEN "lines.txt" FOR OUTPUT AS #1
PRINT #1, "X";
PRINT #1,
PRINT #1, 1; -2, "zone"; TAB(20); "tab"
WRITE #1, "a, b", 3, -4.5, ""
PRINT #1, USING "##.##  &"; 3.14159; "pi"
WIDTH #1, 6
PRINT #1, "abc"; "defg"; "hi"
CLOSE #1
OPEN "lines.txt" FOR INPUT AS #1
DO UNTIL EOF(1)
  LINE INPUT #1, a$
  PRINT "["; a$; "]"
LOOP
CLOSE #1

' INPUT # takes items: quoted strings keep their commas, numbers end at blanks.
OPEN "lines.txt" FOR INPUT AS #1
LINE INPUT #1, a$
INPUT #1, n1, n2, z$
INPUT #1, q$, i%, s!, empty$
PRINT n1; n2; "<"; z$; "> <"; q$; ">"; i%; s!; "<"; empty$; ">"
CLOSE #1

' A Ctrl-Z ends a text file's data: A B Ctrl-Z C D E F G.
OPEN "ctrlz.dat" FOR INPUT AS #1
INPUT #1, a$
PRINT "before Ctrl-Z: "; a$; EOF(1)
e% = 0: b$ = INPUT$(1, #1): PRINT "INPUT$ past it"; e%
CLOSE #1
' APPEND goes on at the Ctrl-Z; the bytes after it are overwritten, not cut.
OPEN "ctrlz.dat" FOR APPEND AS #1
PRINT #1, "X";
CLOSE #1
OPEN "ctrlz.dat" FOR BINARY AS #1
PRINT "after APPEND: "; INPUT$(LOF(1), #1); LOF(1)
CLOSE #1

' LOC counts 128-byte blocks: 1 right after OPEN for INPUT, 2 after 129 bytes; 0 after 127
' bytes of output. LOF of an output file counts what is buffered.
OPEN "loc.txt" FOR OUTPUT AS #1
PRINT #1, STRING$(127, "x");
PRINT "output LOC"; LOC(1); "LOF"; LOF(1); "SEEK"; SEEK(1)
PRINT #1, STRING$(200, "y");
CLOSE #1
OPEN "loc.txt" FOR INPUT AS #1
PRINT "input LOC"; LOC(1);
a$ = INPUT$(129, #1)
PRINT LOC(1); "SEEK"; SEEK(1); "LOF"; LOF(1)
SEEK #1, 300
PRINT "at 300: "; INPUT$(3, #1); SEEK(1)
e% = 0: SEEK #1, 0: PRINT "SEEK 0"; e%
e% = 0: a$ = INPUT$(100, #1): PRINT "INPUT$ past the end"; e%
CLOSE #1

' OUTPUT keeps an existing file until the first flush: closed at once, it is empty.
OPEN "loc.txt" FOR OUTPUT AS #1
CLOSE #1
OPEN "loc.txt" FOR INPUT AS #1
PRINT "emptied"; LOF(1); EOF(1)
CLOSE #1

' The wrong mode: EOF of output, INPUT # from output, PRINT # to input or BINARY,
' INPUT$ of output; a number not open. EOF(0) asks standard input, here empty.
OPEN "w.txt" FOR OUTPUT AS #1
OPEN "loc.txt" FOR INPUT AS #2
OPEN "b.bin" FOR BINARY AS #3
e% = 0: PRINT EOF(1): PRINT "EOF of output"; e%
e% = 0: INPUT #1, a$: PRINT "INPUT # of output"; e%
e% = 0: PRINT #2, "x": PRINT "PRINT # to input"; e%
e% = 0: PRINT #3, "x": PRINT "PRINT # to BINARY"; e%
e% = 0: a$ = INPUT$(1, #1): PRINT "INPUT$ of output"; e%
e% = 0: PRINT #9, "x": PRINT "PRINT # to 9"; e%
e% = 0: PRINT #257, "x": PRINT "PRINT # to 257"; e%
e% = 0: INPUT #3, a$: PRINT "INPUT # of BINARY"; e%
e% = 0: PRINT EOF(0): PRINT "EOF(0)"; e%
e% = 0: PRINT LOC(9): PRINT "LOC(9)"; e%
CLOSE

' A RANDOM file's PRINT # fills its record buffer, and no more.
OPEN "r.dat" FOR RANDOM AS #1 LEN = 10
e% = 0: PRINT #1, "0123456789";: PRINT "ten fit"; e%
e% = 0: PRINT #1, "!";: PRINT "the eleventh"; e%
CLOSE #1

' CONS: writes through DOS, to standard output.
OPEN "CONS:" FOR OUTPUT AS #1
PRINT #1, "on CONS:"; 2
e% = 0: PRINT LOC(1): PRINT "LOC of CONS:"; e%
CLOSE #1
END

caught:
e% = ERR
RESUME NEXT
