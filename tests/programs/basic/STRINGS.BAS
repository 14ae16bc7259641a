' The string functions and statements; each result is shown between brackets.
ON ERROR GOTO trouble
s$ = "abcdef"

' LEFT$ and RIGHT$ with 0, a middle count and a count past the end: "[][abc][abcdef]" twice.
PRINT "["; LEFT$(s$, 0); "]["; LEFT$(s$, 3); "]["; LEFT$(s$, 10); "]"
PRINT "["; RIGHT$(s$, 0); "]["; RIGHT$(s$, 2); "]["; RIGHT$(s$, 9); "]"
' MID$: a middle piece, to the end, just past the end, cut at the end, length 0.
PRINT "["; MID$(s$, 2, 3); "]["; MID$(s$, 5); "]["; MID$(s$, 7); "][";
PRINT MID$(s$, 6, 5); "]["; MID$(s$, 3, 0); "]"

' INSTR: found, found from a start, not found, empty pattern (start, past the end), empty
' string, a match after a false start: " 3  6  0  1  3  0  0  3  2 ".
PRINT INSTR("abcabc", "c"); INSTR(4, "abcabc", "c"); INSTR("abc", "d"); INSTR("abc", "");
PRINT INSTR(3, "abc", ""); INSTR(4, "abc", ""); INSTR("", ""); INSTR(2, "ABAB", "AB");
PRINT INSTR("aaab", "aab")

' STRING$ by character code and by the first character of a string, SPACE$:
' "[xxx][AAAA][AAA][][   ]".
PRINT "["; STRING$(3, "xyz"); "]["; STRING$(4, 65); "]["; STRING$(3, 321); "][";
PRINT STRING$(0, "a"); "]["; SPACE$(3); "]"

' LTRIM$ and RTRIM$ remove blanks only: "[ab  ][  ab][]", and a tab is kept: lengths 4 and 3,
' first code 9.
PRINT "["; LTRIM$("  ab  "); "]["; RTRIM$("  ab  "); "]["; RTRIM$("    "); "]"
PRINT LEN(LTRIM$(CHR$(9) + "  a")); LEN(RTRIM$("a " + CHR$(9))); ASC(LTRIM$(CHR$(9) + "a"))

' UCASE$ and LCASE$ change letters only, not codes above 127: "MIXED CASE 1!" "mixed case 1!" 225.
PRINT UCASE$("Mixed Case 1!"); " "; LCASE$("Mixed Case 1!"); ASC(UCASE$(CHR$(225)))

' CHR$ and ASC: "A", 65, 0, and the length of CHR$(255).
PRINT CHR$(65); ASC("ABC"); ASC(CHR$(0)); LEN(CHR$(255))

' STR$ keeps the leading blank and adds none after: "[ 5][-5][ 2.5][ .3333333][ .3333333333333333]".
PRINT "["; STR$(5); "]["; STR$(-5); "]["; STR$(2.5); "]["; STR$(1 / 3); "]["; STR$(1# / 3); "]"
' HEX$ and OCT$: an INTEGER argument shows its 16 bits, a LONG its 32:
' "[FF][FFFF][8000][FFFF][FFFFFFFF][10][177777][2]".
PRINT "["; HEX$(255); "]["; HEX$(-1); "]["; HEX$(&H8000); "]["; HEX$(65535); "][";
PRINT HEX$(-1&); "]["; OCT$(8); "]["; OCT$(-1); "]["; HEX$(2.5); "]"

' The MID$ statement never changes the target's length:
' "[abcdXY][12cdXY][12.dXY][12.dX!]".
t$ = "abcdef"
MID$(t$, 5) = "XYZ": PRINT "["; t$; "]";
MID$(t$, 1, 2) = "12345": PRINT "["; t$; "]";
MID$(t$, 3, 10) = ".": PRINT "["; t$; "]";
MID$(t$, 6) = "!!": PRINT "["; t$; "]"

' LSET and RSET pad with blanks and cut from the right: "[ab   ][   ab][abcde][abcde]".
f$ = "12345"
LSET f$ = "ab": PRINT "["; f$; "]";
RSET f$ = "ab": PRINT "["; f$; "]";
LSET f$ = "abcdefg": PRINT "["; f$; "]";
RSET f$ = "abcdefg": PRINT "["; f$; "]"

' A fixed-length string pads and cuts what is assigned, and its value keeps the blanks:
' "[ab  ] 4 ", "[abcd]", " 0 -1 " (the blanks count in a comparison), "[xy  ]" after LSET and
' "[  xy]" after RSET.
DIM fx AS STRING * 4
fx = "ab": PRINT "["; fx; "]"; LEN(fx)
fx = "abcdefg": PRINT "["; fx; "]"
fx = "ab": PRINT fx = "ab"; fx = "ab  "
LSET fx = "xy": PRINT "["; fx; "]"
RSET fx = "xy": PRINT "["; fx; "]"

' Comparison is by byte value, and a prefix is smaller: "-1  0 -1 -1  0 -1  0 -1 ".
PRINT "abc" < "abd"; "abc" < "ab"; "" < "a"; "B" < "a";
PRINT "abc" = "abc "; "a" <= "a"; "b" <> "b"; "ab" > "a"

' Concatenation: "abcd 1", and a length of 200.
PRINT "ab" + "cd" + STR$(1); LEN(STRING$(100, "x") + STRING$(100, "y"))

' Illegal arguments raise error 5, trapped: eight times "error 5".
PRINT CHR$(256)
PRINT ASC("")
PRINT CHR$(-1)
PRINT MID$(s$, 0)
PRINT LEFT$(s$, -1)
PRINT STRING$(-1, "a")
PRINT INSTR(0, s$, "a")
MID$(s$, 7) = "x"
PRINT "done: ["; s$; "]"
END

trouble:
PRINT "error"; ERR
RESUME NEXT
