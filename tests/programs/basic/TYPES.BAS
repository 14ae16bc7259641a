' Numeric types: promotion, suffixes, DEFtype, literals, rounding, the integer operators,
' logic, the power operator, the numeric functions and constants.
' Every other variable has a suffix, so only the letters below follow the DEFtype statements.
DEFINT K
DEFLNG L
DEFDBL D-E
DEFSTR T
DEFSNG E

' Promotion: INTEGER * LONG is LONG (40000), LONG + SINGLE rounds to SINGLE's 24 bits
' (1.677722E+07), LONG + DOUBLE keeps them all (16777217), SINGLE / INTEGER is SINGLE and
' DOUBLE / INTEGER is DOUBLE.
a% = 200
big& = 16777216
PRINT a% * 200&; big& + 1!; big& + 1#
PRINT 1 / 3; 1# / 3
' A SINGLE widened to DOUBLE shows its binary value: .1000000014901161.
s! = .1: w# = s!: PRINT w#

' The five suffixes name five variables, and a bare name is the SINGLE one: " 1  2  3  4 five 3 ".
v% = 1: v& = 2: v! = 3: v# = 4: v$ = "five"
PRINT v%; v&; v!; v#; v$; v

' DEFtype letters: k INTEGER (7.6 rounds to 8), l LONG, d DOUBLE, t STRING, e SINGLE after DEFSNG.
k = 7.6: l = 100000: d = 1 / 3#: t = "text": e = 2 / 3
PRINT k; l; d
PRINT t; e

' &H and &O literals: " 255  32767 -1  15 -1  65536  65535 ".
PRINT &HFF; &H7FFF; &HFFFF; &O17; &O177777; &H10000; &HFFFF&

' Rounding: CINT ties go to even; assignment rounds the same way; INT floors; FIX truncates.
PRINT CINT(2.5); CINT(-2.5); CINT(3.5); CINT(1.5); CINT(-.4)
i% = 2.5: j% = 3.5: m& = -2.5: PRINT i%; j%; m&
PRINT INT(-2.5); FIX(-2.5); INT(2.5); FIX(2.7); INT(-.5); FIX(-.5)

' Integer division truncates and MOD takes the dividend's sign; floating operands are rounded
' first (7.6 \ 2 is 8 \ 2, 7.5 MOD 2 is 8 MOD 2, 6.5 MOD 4 is 6 MOD 4); LONG operands too.
PRINT -7 \ 2; -7 MOD 2; 7 \ -2; 7 MOD -2; 7.6 \ 2; 7.5 MOD 2; 6.5 MOD 4
PRINT -100000 \ 7; -100000 MOD 7

' Relational results are -1 and 0, compared in the wider type or as strings.
PRINT 3 > 2; 3 < 2; "a" < "b"; 2 = 2.0; 1 <> 1; 1.5 > 1; "B" < "a"

' Logic on integers: NOT, AND, OR, XOR, EQV, IMP; NOT binds looser than a comparison.
PRINT NOT 0; NOT -1; NOT 5; 12 AND 10; 12 OR 10; 12 XOR 10; 12 EQV 10; 12 IMP 10
PRINT NOT 3 = 4; (3 > 2) AND (2 > 1); 2.6 AND 7; &H10000 OR 1; -1 AND &HFFFF&

' The power operator works in SINGLE (3 ^ 20 does not overflow), in DOUBLE with a DOUBLE
' operand, and binds tighter than negation: -2 ^ 2 is -4.
PRINT 2 ^ 10; 2 ^ -1; (-2) ^ 3; -2 ^ 2
i% = 3: PRINT i% ^ 20; 2 ^ .5; 2# ^ .5
' A SINGLE power kept in a DOUBLE has SINGLE's digits: 1.414213538169861.
w# = 2 ^ .5: PRINT w#

' ABS and SGN keep or report the sign; SQR is SINGLE, or DOUBLE for a DOUBLE argument.
PRINT ABS(-5); ABS(-2.5); ABS(3&); ABS(-100000); SGN(-3.2); SGN(0); SGN(7&)
PRINT SQR(16); SQR(2); SQR(2#)

' CLNG rounds to even, CSNG rounds to 7 digits, CDBL widens exactly.
PRINT CLNG(2.5); CLNG(-3.5); CLNG(100000.4); CSNG(1# / 3); CSNG(123456789)
PRINT CDBL(.5); CDBL(1 / 3)

' CONST: the type follows the value, or the suffix, which rounds (2.5 to 2, 3.5 to 4).
CONST PI = 3.14159, BIG = 40000, GREETING$ = "hi", LIMIT% = 10
CONST TWICE = LIMIT% * 2, HALF! = 5 / 2, ROUNDDOWN% = 2.5, ROUNDUP% = 3.5
PRINT PI; BIG; GREETING$; LIMIT%; TWICE; HALF!; ROUNDDOWN%; ROUNDUP%
' BIG is LONG, so BIG * 2 does not overflow: " 80000 ".
PRINT BIG * 2
