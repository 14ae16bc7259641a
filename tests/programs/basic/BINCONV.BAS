' MKI$, MKL$, MKS$, MKD$ and the older-format MKSMBF$ and MKDMBF$ as bytes, each CV function
' back to its number, and the errors: a string too short for its number, a number too large
' for the older format, a number too large for an INTEGER.
DECLARE SUB bytes (s$)
DEFDBL X-Y
10 ON ERROR GOTO 1000
' The bytes, low first: "FE FF", "A0 86 1 0", "0 0 40 40", "0 0 0 0 0 0 4 C0", then MKSMBF$
' of 1 "0 0 0 81", of -.5 "0 0 80 80", of 0 four zeros, and MKDMBF$ of 1 "0 0 0 0 0 0 0 81".
20 bytes MKI$(-2): bytes MKL$(100000): bytes MKS$(3): bytes MKD$(-2.5#)
30 bytes MKSMBF$(1): bytes MKSMBF$(-.5): bytes MKSMBF$(0): bytes MKDMBF$(1#)
' Round trips: "-2  32767 -100000  1.5  .3333333333333333".
40 PRINT CVI(MKI$(-2)); CVI(MKI$(32767)); CVL(MKL$(-100000)); CVS(MKS$(1.5)); CVD(MKD$(1# / 3))
' Through the older format: "-.1  .3333333333333333  1D+38  0".
50 PRINT CVSMBF(MKSMBF$(-.1)); CVDMBF(MKDMBF$(1# / 3)); CVDMBF(MKDMBF$(1D+38)); CVSMBF(STRING$(4, 0))
' Through variables of each type, a DOUBLE narrowed by MKS$: " 123.456  123.456  123.456 ".
60 d# = 123.456#: PRINT CVD(MKD$(d#)); CVS(MKS$(d#)); CVDMBF(MKDMBF$(d#))
' A longer string gives its first bytes: CVI of "AB" and more is &H4241, " 16961 ";
' CVL of MKD$(1) its low four bytes, " 0 ", and CVI of them " 0 ".
' DEFDBL variables: DOUBLE through MKD$ unchanged, through MKS$ narrowed: "-1  .3333333 ".
65 x = 1 / 3: y = CVD(MKD$(x)): PRINT y = x; CVS(MKS$(x))
70 PRINT CVI("ABCDEF"); CVL(MKD$(1)); CVI(MKL$(65536))
' Too short: "error 5 in line 80" for CVI of one byte, "error 5 in line 90" for CVD of four.
80 PRINT CVI("A")
90 PRINT CVD(MKL$(1))
' Too large for the older format: "error 6 in line 100", "error 6 in line 110".
100 PRINT LEN(MKSMBF$(2! ^ 127))
110 PRINT LEN(MKDMBF$(1D+300))
' MKI$ takes an INTEGER: "error 6 in line 120".
120 PRINT LEN(MKI$(40000))
130 PRINT "done"
140 END
1000 PRINT "error"; ERR; "in line"; ERL
1010 RESUME NEXT

SUB bytes (s$)
  FOR k% = 1 TO LEN(s$): PRINT HEX$(ASC(MID$(s$, k%, 1))); " ";: NEXT
  PRINT
END SUB
