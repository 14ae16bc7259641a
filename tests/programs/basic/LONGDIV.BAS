' LONG \ and MOD: the quotient is truncated toward zero and the remainder takes the dividend's
' sign; a zero divisor raises "Division by zero", which ON ERROR traps, from variables and
' constants alike.
10 ON ERROR GOTO 1000
20 a& = -7: b& = 2: c& = -2: e& = 7
' "-3 -1 ", " 3 -1 ", "-3  1 ", " 3  1 ".
30 PRINT a& \ b&; a& MOD b&
40 PRINT a& \ c&; a& MOD c&
50 PRINT e& \ c&; e& MOD c&
60 PRINT e& \ b&; e& MOD b&
' Past the INTEGER range: "-14285 -5 ", " 142857142  5 ".
70 PRINT -100000 \ 7&; -100000 MOD 7&
80 PRINT 999999999 \ 7; 999999999 MOD 7
' The extreme dividend: "-1073741824  0 ", "-2147483648 ", " 0 ".
90 m& = -2147483648#: PRINT m& \ 2; m& MOD 2
100 PRINT m& \ 1
110 PRINT m& MOD m&
' By zero: "error 11 in line 130" and "error 11 in line 140", then the same for constants
' in lines 150 and 160; the quotient that does not fit, -2147483648 \ -1, in line 170.
120 z& = 0
130 PRINT a& \ z&
140 PRINT a& MOD z&
150 PRINT 100000 \ 0
160 PRINT 100000 MOD 0&
170 n& = -1: PRINT m& \ n&
' The handler's RESUME retries with a divisor it set: " 50000 ".
180 y& = 0: q& = 100000 \ y&: PRINT q&
190 PRINT "done"
200 END
1000 PRINT "error"; ERR; "in line"; ERL
1010 IF ERL = 180 THEN y& = 2: RESUME
1020 RESUME NEXT
