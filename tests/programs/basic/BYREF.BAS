' An array element passed to a SUB or FUNCTION is passed by reference: the procedure works on
' the element itself, so a change made through SHARED and a change made through the parameter
' are made to one variable. Each line shows the value set through SHARED, then through the
' parameter, then what the element holds after the call.
TYPE Pair
  tag AS STRING * 3
  n AS INTEGER
  x AS DOUBLE
END TYPE
DECLARE SUB SetBoth (v AS INTEGER)
DECLARE SUB SetLong (v AS LONG)
DECLARE SUB SetSingle (v AS SINGLE)
DECLARE SUB SetDouble (v AS DOUBLE)
DECLARE SUB SetFixed (v AS STRING * 4)
DECLARE SUB SetPair (v AS Pair)
DECLARE SUB SetField (v AS INTEGER)
DECLARE SUB Bump (v AS INTEGER)
DECLARE SUB Pass (v AS INTEGER)
DECLARE SUB Countdown (v AS INTEGER, depth AS INTEGER)
DECLARE FUNCTION SumDown# (v AS DOUBLE, n AS INTEGER)
DECLARE SUB Where (v AS DOUBLE)
DECLARE SUB Twice (p AS INTEGER, q AS INTEGER)
DECLARE SUB Loops (v AS INTEGER)
DECLARE SUB Wipe (v AS INTEGER)
DECLARE SUB Swapped (v AS LONG, w AS LONG)
DECLARE SUB Varp (v AS INTEGER)
DEF FNTriple% (v AS INTEGER)
  v = v * 3
  FNTriple% = v
END DEF

DIM SHARED a(1 TO 5) AS INTEGER, l(3) AS LONG, s(3) AS SINGLE, d(3) AS DOUBLE
DIM SHARED f(3) AS STRING * 4, p(3) AS Pair
' SetBoth a(1): "10  11  11": the SHARED change is seen by the parameter and kept.
SetBoth a(1)
PRINT a(1)
' The same for each type: "100000  100001  100001", "1.5  3  3", "1.25  .3125  .3125",
' "[ab  ][abc ][abc ]", and a record: "[one] 1  2  2.5 [one] 2  2.5".
SetLong l(2): PRINT l(2)
SetSingle s(3): PRINT s(3)
SetDouble d(1): PRINT d(1)
SetFixed f(2): PRINT "["; f(2); "]"
SetPair p(1): PRINT "["; p(1).tag; "]"; p(1).n; p(1).x
' A field of an element and a field of a record variable: "7", "12".
SetField p(2).n: PRINT p(2).n
DIM r AS Pair
r.n = 5
SetField r.n: PRINT r.n

' (ELEMARGS shows that Bump a(NextIndex%) calls NextIndex% once.) "12  0".
Bump a(1)
PRINT a(1); a(2)
' A parameter passed on is still the element: "13".
Pass a(1): PRINT a(1)
' Two elements of one array, then one element twice (p and q are one variable): "3  6", "8".
a(2) = 2: a(3) = 3
Twice a(2), a(3): PRINT a(2); a(3)
a(4) = 3
Twice a(4), a(4): PRINT a(4)
' Recursion: each level passes the same element on and counts it down: "0", then "56  56".
a(5) = 7
Countdown a(5), 7: PRINT a(5)
d(2) = 1
PRINT SumDown#(d(2), 10); d(2)
' The parameter's VARPTR and VARSEG are the element's: "-1  -1".
Where d(3)
' The element as a FOR variable inside the procedure: "4".
Loops a(2): PRINT a(2)
' SWAP through two parameters: "2  1".
l(0) = 1: l(1) = 2
Swapped l(0), l(1): PRINT l(0); l(1)
' ERASE of a static array zeroes its elements in place; the parameter is the zeroed element:
' "0  5".
a(3) = 9
Wipe a(3): PRINT a(3)
' A DEF FN takes a copy: "12  4".
a(1) = 4
PRINT FNTriple%(a(1)); a(1)
' A parenthesised element is a copy: "4".
Bump (a(1)): PRINT a(1)
' VARPTR$ names a variable of the data segment: of a parameter that is a variable, " 3 "; of
' one that is an element of a far array, "Illegal function call": "Error 5", " 0 ".
ON ERROR GOTO trap
Varp x%
Varp a(2)
END

trap:
PRINT "Error"; ERR
RESUME NEXT

SUB SetBoth (v AS INTEGER)
  a(1) = 10
  PRINT v;
  v = v + 1
  PRINT a(1);
END SUB

SUB SetLong (v AS LONG)
  l(2) = 100000
  PRINT v;
  v = v + 1
  PRINT l(2);
END SUB

SUB SetSingle (v AS SINGLE)
  s(3) = 1.5
  PRINT v;
  v = v * 2
  PRINT s(3);
END SUB

SUB SetDouble (v AS DOUBLE)
  d(1) = 1.25#
  PRINT v;
  v = v / 4
  PRINT d(1);
END SUB

SUB SetFixed (v AS STRING * 4)
  f(2) = "ab"
  PRINT "["; v; "]";
  MID$(v, 3, 1) = "c"
  PRINT "["; f(2); "]";
END SUB

SUB SetPair (v AS Pair)
  p(1).tag = "one"
  p(1).n = 1
  PRINT "["; v.tag; "]"; v.n;
  v.n = v.n + 1
  v.x = 2.5
  PRINT p(1).n; p(1).x;
END SUB

SUB SetField (v AS INTEGER)
  v = v + 7
END SUB

SUB Bump (v AS INTEGER)
  v = v + 1
END SUB

SUB Pass (v AS INTEGER)
  Bump v
END SUB

SUB Twice (p AS INTEGER, q AS INTEGER)
  p = p + 1
  q = q + p
END SUB

SUB Countdown (v AS INTEGER, depth AS INTEGER)
  IF depth = 0 THEN EXIT SUB
  v = v - 1
  Countdown v, depth - 1
END SUB

' Adds n, n-1, ... 1 into v, a level at a time, and gives v back.
FUNCTION SumDown# (v AS DOUBLE, n AS INTEGER)
  IF n > 0 THEN
    v = v + n
    SumDown# = SumDown#(v, n - 1)
  ELSE
    SumDown# = v
  END IF
END FUNCTION

SUB Where (v AS DOUBLE)
  PRINT VARPTR(v) = VARPTR(d(3)); VARSEG(v) = VARSEG(d(3))
END SUB

SUB Loops (v AS INTEGER)
  FOR v = 1 TO 3
  NEXT
END SUB

SUB Swapped (v AS LONG, w AS LONG)
  SWAP v, w
END SUB

SUB Wipe (v AS INTEGER)
  ERASE a
  PRINT v;
  v = 5
END SUB

SUB Varp (v AS INTEGER)
  t$ = VARPTR$(v)
  PRINT LEN(t$)
END SUB
