' Subscripts out of range through the element address, every way an access can fail: each
' error is trapped and shows ERR and ERL; the last one is not trapped and ends the program
' with its report (the line and the address of the access).
DEFINT A-Z
DECLARE SUB poke.at (a(), i)
TYPE Pair
  a AS INTEGER
  b AS LONG
END TYPE
OPTION BASE 1
10 ON ERROR GOTO 1000
20 DIM one(5), two(2, 3), three(2, 2, 2), four(2, 2, 2, 2), neg(-3 TO 3)
30 DIM big&(2000), real#(3), names$(4), pairs(3) AS Pair
' In range, every element of four: " 16  136 ".
40 n = 0: FOR i = 1 TO 2: FOR j = 1 TO 2: FOR k = 1 TO 2: FOR l = 1 TO 2
50 n = n + 1: four(i, j, k, l) = n
60 NEXT l, k, j, i
70 s = 0: FOR i = 1 TO 2: FOR j = 1 TO 2: FOR k = 1 TO 2: FOR l = 1 TO 2
80 s = s + four(i, j, k, l): NEXT l, k, j, i
90 PRINT four(2, 2, 2, 2); s
' Below and above each dimension, and OPTION BASE 1's subscript 0.
100 one(0) = 1
110 PRINT one(6)
120 two(3, 1) = 1
130 PRINT two(1, 0)
140 three(1, 3, 1) = 1
150 PRINT three(2, 2, 3)
160 four(0, 1, 1, 1) = 1
170 PRINT four(1, 1, 1, 3)
180 PRINT neg(-4)
190 neg(4) = 1
200 PRINT neg(-3); neg(3)
' Other element types: LONG, DOUBLE, strings, records.
210 big&(2001) = 1
220 PRINT real#(0)
230 names$(5) = "x"
240 PRINT pairs(4).b
250 pairs(3).b = 70000: PRINT pairs(3).b
' An element reached through an array parameter, out of range inside the SUB.
260 poke.at one(), 6
' A dynamic array: erased, redimensioned, and one never dimensioned.
'$DYNAMIC
300 DIM dyn(10)
310 dyn(10) = 7: PRINT dyn(10)
320 ERASE dyn
330 PRINT dyn(10)
340 REDIM dyn(2 TO 4)
350 PRINT dyn(1)
360 PRINT dyn(5)
370 dyn(4) = 9: PRINT dyn(4)
380 IF n = 0 THEN DIM never(5)
390 PRINT never(1)
' The last one ends the program with its report.
900 ON ERROR GOTO 0
910 PRINT "untrapped"
920 two(1, 4) = 1
930 PRINT "never printed"
940 END
1000 PRINT "error"; ERR; "in line"; ERL
1010 RESUME NEXT

SUB poke.at (a(), i)
500 a(i) = 1
END SUB
