' CINT and CLNG round half to even, from constants, SINGLE and DOUBLE variables and
' expressions, and raise Overflow past their ranges at run time, where ON ERROR traps it.
10 ON ERROR GOTO 1000
' Constants: " 0  2  2  4 -2 -4  0 -32768  32767 ".
20 PRINT CINT(.5); CINT(1.5); CINT(2.5); CINT(3.5); CINT(-2.5); CINT(-3.5); CINT(-.5); CINT(-32768.4); CINT(32767.4)
' SINGLE and DOUBLE variables, and a sum that ends on a half: " 2  4 -2  6 ".
30 s! = 2.5: t! = 1.25: d# = 3.5#: PRINT CINT(s!); CINT(d#); CINT(-s!); CINT(s! + t! + 1.75)
' CLNG: " 0  2 -2  100000 -2147483648  2147483646 ".
40 PRINT CLNG(.5); CLNG(2.5); CLNG(-2.5); CLNG(100000.5); CLNG(-2147483648.4#); CLNG(2147483646.5#)
' Overflow, in every form: "error 6 in line 50" to "error 6 in line 100".
50 PRINT CINT(32767.6)
60 PRINT CINT(-32768.6)
70 s! = 40000: PRINT CINT(s!)
80 PRINT CLNG(2147483647.5#)
90 d# = -2147483649#: PRINT CLNG(d#)
100 PRINT CLNG(1E+30)
' An INTEGER variable takes its value the same way: " 2  4 ", then "error 6 in line 120".
110 i% = 2.5: j% = 3.5: PRINT i%; j%
120 i% = 32767.5
130 PRINT "done"
140 END
1000 PRINT "error"; ERR; "in line"; ERL
1010 RESUME NEXT
