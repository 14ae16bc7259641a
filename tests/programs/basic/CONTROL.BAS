' Every control structure, one line of output (or a few) for each.
DECLARE SUB classify (w$)
DECLARE SUB countdown (n%)
DECLARE SUB findfirst (limit%)
DECLARE SUB gosubinside ()
DECLARE FUNCTION fact& (n%)
DECLARE FUNCTION firstsquare% (limit%)

' One-line IF: THEN taken, ELSE taken, several statements after THEN, IF ... GOTO.
a% = 3
IF a% = 3 THEN PRINT "if1 then" ELSE PRINT "if1 else"
IF a% > 5 THEN PRINT "if2 then" ELSE PRINT "if2 else"
IF a% THEN PRINT "if3"; : PRINT " a"; : PRINT " b"
IF a% < 0 THEN PRINT "if4 wrong": PRINT "if4 wrong too"
IF a% = 3 GOTO ifgoto
PRINT "if goto not taken"
ifgoto:
PRINT "if goto taken"

' Block IF with ELSEIF and ELSE, and a nested block IF without ELSE: one line per i%.
FOR i% = 1 TO 4
  IF i% = 1 THEN
    PRINT "block one"
  ELSEIF i% = 2 THEN
    PRINT "block two"
  ELSEIF i% = 3 THEN
    IF a% = 3 THEN
      PRINT "block three, nested"
    END IF
  ELSE
    PRINT "block else"; i%
  END IF
NEXT i%

' SELECT CASE on numbers: values, lists, TO, IS, CASE ELSE; one line per value.
FOR v% = -2 TO 12 STEP 2
  SELECT CASE v%
  CASE 0
    PRINT v%; "zero"
  CASE 2, 4
    PRINT v%; "two or four"
  CASE 5 TO 8
    PRINT v%; "five to eight"
  CASE IS < 0
    PRINT v%; "negative"
  CASE IS >= 12
    PRINT v%; "twelve up"
  CASE ELSE
    PRINT v%; "else"
  END SELECT
NEXT v%
' A mixed list, and a SINGLE range against an INTEGER subject: " 9 mixed" " 2 by 1.5 to 2.5".
n% = 9
SELECT CASE n%
CASE 1, 3 TO 4, IS > 8: PRINT n%; "mixed"
CASE ELSE: PRINT n%; "not mixed"
END SELECT
n% = 2
SELECT CASE n%
CASE 1.5 TO 2.5: PRINT n%; "by 1.5 to 2.5"
CASE ELSE: PRINT n%; "not by 1.5 to 2.5"
END SELECT
' No case matches and there is no CASE ELSE: nothing printed, "select none" follows.
SELECT CASE n%
CASE 7: PRINT "seven"
END SELECT
PRINT "select none"

' SELECT CASE on strings, in a SUB: one line per word.
classify "apple"
classify "cat"
classify "d"
classify "da"
classify "zed"
classify "lime"
classify "Bob"
classify ""

' FOR with a negative STEP, fractional STEPs, a loop that never runs, and the counters after.
FOR i% = 10 TO 1 STEP -3: PRINT i%; : NEXT: PRINT
FOR x! = 0 TO 1 STEP .25: PRINT x!; : NEXT x!: PRINT
FOR x! = 1 TO 0 STEP -.5: PRINT x!; : NEXT: PRINT
FOR i% = 1 TO 3: NEXT i%
FOR j% = 5 TO 1: PRINT "never"; : NEXT j%
PRINT "after"; i%; j%
' NEXT naming two variables closes both loops: " 11  12  13  21  22  23 ".
FOR i% = 1 TO 2
FOR j% = 1 TO 3
PRINT i% * 10 + j%;
NEXT j%, i%
PRINT

' WHILE/WEND: "while 243", and a WHILE whose condition is false at once.
n% = 1
WHILE n% < 100: n% = n% * 3: WEND
PRINT "while"; n%
WHILE n% < 0
  PRINT "never"
WEND

' DO/LOOP with WHILE and UNTIL at the top and at the bottom.
n% = 0: DO WHILE n% < 3: n% = n% + 1: LOOP: PRINT "do while"; n%
n% = 0
DO UNTIL n% >= 5
  n% = n% + 2
LOOP
PRINT "do until"; n%
n% = 10
DO
  n% = n% + 1
LOOP WHILE n% < 5
PRINT "loop while"; n%
n% = 10
DO
  n% = n% - 4
LOOP UNTIL n% < 0
PRINT "loop until"; n%

' EXIT FOR and EXIT DO: "exit for 8", "exit do 7".
FOR i% = 1 TO 100
  IF i% * i% > 50 THEN EXIT FOR
NEXT i%
PRINT "exit for"; i%
n% = 0
DO
  n% = n% + 1
  IF n% = 7 THEN EXIT DO
LOOP
PRINT "exit do"; n%

' EXIT SUB from inside a FOR loop, and a SUB that runs to its end.
findfirst 10
findfirst 100
' EXIT FUNCTION: 6 is the first whose square passes 30; -1 when none up to 10 passes 200.
PRINT "exit function"; firstsquare%(30); firstsquare%(200)

' GOTO forward and a GOTO loop to a line number: "goto forward", "goto loop 4".
GOTO forward
PRINT "goto not taken"
forward:
PRINT "goto forward"
100 c% = 0
110 c% = c% + 1
120 IF c% < 4 THEN 110
130 PRINT "goto loop"; c%

' GOSUB/RETURN at module level and inside a SUB: "gosub 4", "gosub in sub 4".
g% = 0
GOSUB addtwo
GOSUB addtwo
PRINT "gosub"; g%
gosubinside

' Recursion: a factorial FUNCTION and a recursive SUB counting down.
PRINT "fact"; fact&(1); fact&(10); fact&(12)
countdown 3

' DEF FN, one-line (which sees module variables) and block with EXIT DEF.
DEF FNsq (x) = x * x
DEF FNscaled (x) = x * factor
DEF FNclamp% (v%, lo%, hi%)
  IF v% < lo% THEN FNclamp% = lo%: EXIT DEF
  IF v% > hi% THEN FNclamp% = hi%: EXIT DEF
  FNclamp% = v%
END DEF
factor = 3
PRINT "def fn"; FNsq(1.5); FNscaled(2);
factor = 10
PRINT FNscaled(2); FNclamp%(-3, 0, 9); FNclamp%(5, 0, 9); FNclamp%(12, 0, 9)
END

addtwo:
g% = g% + 2
RETURN

SUB classify (w$)
  SELECT CASE w$
  CASE "apple": r$ = "exact apple"
  CASE "b" TO "d": r$ = "b to d"
  CASE IS > "x": r$ = "after x"
  CASE "kiwi", "lime": r$ = "kiwi or lime"
  CASE ELSE: r$ = "else"
  END SELECT
  PRINT "["; w$; "] "; r$
END SUB

SUB countdown (n%)
  PRINT n%;
  IF n% = 0 THEN PRINT : EXIT SUB
  countdown n% - 1
END SUB

FUNCTION fact& (n%)
  IF n% <= 1 THEN fact& = 1 ELSE fact& = n% * fact&(n% - 1)
END FUNCTION

SUB findfirst (limit%)
  FOR k% = 1 TO 10
    IF k% * 3 > limit% THEN PRINT "sub exits at"; k%: EXIT SUB
  NEXT k%
  PRINT "sub ran off the end"
END SUB

FUNCTION firstsquare% (limit%)
  FOR k% = 1 TO 10
    IF k% * k% > limit% THEN firstsquare% = k%: EXIT FUNCTION
  NEXT k%
  firstsquare% = -1
END FUNCTION

SUB gosubinside
  t% = 1
  GOSUB twice
  GOSUB twice
  PRINT "gosub in sub"; t%
  EXIT SUB
twice:
  t% = t% * 2
  RETURN
END SUB
