' ON n GOSUB enters the n-th subroutine, and its RETURN comes back to the statement after the
' ON statement; ON 0 and a number past the last continue. RETURN with no GOSUB is error 3 and
' leaves the count at 0: a second one fails the same way, and a later GOSUB returns as it
' should. RETURN 500 ends the subroutine and goes on at line 500. A RETURN in a SUB finds no
' GOSUB even while its caller has one.
10 ON ERROR GOTO 900
20 ON 2 GOSUB 700, 710: PRINT "back after ON 2 GOSUB"
30 ON 0 GOSUB 700, 710: PRINT "ON 0 GOSUB continues"
40 ON 3 GOSUB 700, 710: PRINT "ON 3 GOSUB continues"
50 FOR i% = 1 TO 3: ON i% GOSUB 700, 710, 720: NEXT i%
60 RETURN
70 PRINT "after the first RETURN"
80 RETURN
90 PRINT "after the second RETURN"
100 GOSUB 700: PRINT "GOSUB and RETURN work again"
110 GOSUB 730
120 PRINT "not printed"
130 ON 2 GOSUB 700, 740
140 PRINT "not printed either"
150 PRINT "RETURN 150 came here"
160 ON 256 GOSUB 700: PRINT "after ON 256 GOSUB"
170 ON -1 GOSUB 700: PRINT "after ON -1 GOSUB"
180 RETURN
190 PRINT "no GOSUB was left open"
200 GOTO 510
500 PRINT "RETURN 500 came here": GOTO 130
510 d% = 0: GOSUB 750: PRINT "nesting done at depth"; d%
520 Menu 1: Menu 2: Menu 3
530 GOSUB 770: PRINT "back from 770"
540 FOR r& = 1 TO 20000: IF r& = 2 THEN s& = FRE(-2)
550 ON 1 GOSUB 760: NEXT r&
560 PRINT r& - 1; "ON GOSUBs, the stack as after the first:"; s& - FRE(-2) < 16
600 END
700 PRINT "first": RETURN
710 PRINT "second": RETURN
720 PRINT "third": RETURN
730 RETURN 500
740 RETURN 150
750 d% = d% + 1: PRINT "enter"; d%: IF d% < 3 THEN ON 1 GOSUB 750
755 PRINT "leave"; d%: d% = d% - 1: RETURN
760 RETURN
770 Stray: RETURN
900 PRINT "error"; ERR; "in line"; ERL
910 RESUME NEXT

SUB Menu (choice%)
    ON choice% GOSUB MenuA, MenuB
    PRINT "Menu"; choice%; "done"
    EXIT SUB
MenuA:
    PRINT "menu A"
    RETURN
MenuB:
    PRINT "menu B"
    RETURN
END SUB

SUB Stray
    RETURN
    PRINT "Stray goes on"
END SUB
