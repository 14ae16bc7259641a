' Arrays: static and dynamic, bounds, ERASE, OPTION BASE, several dimensions, records,
' arrays as SUB arguments, and subscripts out of range.
DECLARE SUB total (a%(), result&)
DECLARE SUB double.all (a%())
DECLARE SUB local.array (n%)
TYPE Point
  x AS INTEGER
  y AS INTEGER
  tag AS STRING * 3
END TYPE
OPTION BASE 1
ON ERROR GOTO trouble

' Static arrays: OPTION BASE 1 and explicit bounds give " 1  5 -2  2 "; an array used
' without DIM runs from 1 to 10: " 1  10  1.5 ".
DIM st%(5)
DIM r%(-2 TO 2)
PRINT LBOUND(st%); UBOUND(st%); LBOUND(r%); UBOUND(r%)
q!(10) = 1.5
PRINT LBOUND(q!); UBOUND(q!); q!(10)
' Filled, then erased: a static array keeps its bounds and its elements become 0:
' " 1  25 " then " 0  1  5 ".
FOR i% = 1 TO 5: st%(i%) = i% * i%: NEXT i%
PRINT st%(1); st%(5)
ERASE st%
PRINT st%(5); LBOUND(st%); UBOUND(st%)

' A static string array is emptied by ERASE: "[b]" then "[]".
DIM names$(3)
names$(2) = "b"
PRINT "["; names$(2); "]";
ERASE names$
PRINT "["; names$(2); "]"

' Dynamic arrays: DIM, REDIM with new bounds (zeroed again), ERASE, and DIM again:
' " 3  7  70000 ", " 1  20  0 ", "after ERASE", " 2  0 ".
'$DYNAMIC
DIM dyn&(3 TO 7)
dyn&(7) = 70000
PRINT LBOUND(dyn&); UBOUND(dyn&); dyn&(7)
REDIM dyn&(20)
PRINT LBOUND(dyn&); UBOUND(dyn&); dyn&(7)
ERASE dyn&
PRINT "after ERASE"
DIM dyn&(2)
PRINT UBOUND(dyn&); dyn&(2)
' Bounds that are not constant make a dynamic array too: " 1  6 ".
n% = 6
DIM sized#(n%)
PRINT LBOUND(sized#); UBOUND(sized#)

' Two and three dimensions, the bounds of each: " 1  2  1  3  23 ", " 0  1  0  3  123  1476 ".
DIM grid(2, 3)
FOR i% = 1 TO 2: FOR j% = 1 TO 3: grid(i%, j%) = i% * 10 + j%: NEXT j%, i%
PRINT LBOUND(grid, 1); UBOUND(grid, 1); LBOUND(grid, 2); UBOUND(grid, 2); grid(2, 3)
DIM cube%(0 TO 1, 0 TO 2, 0 TO 3)
sum& = 0
FOR i% = 0 TO 1
  FOR j% = 0 TO 2
    FOR k% = 0 TO 3
      cube%(i%, j%, k%) = i% * 100 + j% * 10 + k%
      sum& = sum& + cube%(i%, j%, k%)
    NEXT k%
  NEXT j%
NEXT i%
PRINT LBOUND(cube%, 3); UBOUND(cube%, 1); LBOUND(cube%, 2); UBOUND(cube%, 3); cube%(1, 2, 3); sum&

' An array of records: " 2  4 [p3 ]".
DIM pts(3) AS Point
FOR i% = 1 TO 3
  pts(i%).x = i%
  pts(i%).y = i% * i%
  pts(i%).tag = "p" + CHR$(48 + i%)
NEXT i%
PRINT pts(2).x; pts(2).y; "["; pts(3).tag; "]"

' Arrays passed to SUBs: the sum of -2..2 filled with their squares, then doubled in place:
' " 10 ", " 20  8 ".
FOR i% = -2 TO 2: r%(i%) = i% * i%: NEXT i%
total r%(), t&
PRINT t&
double.all r%()
total r%(), t&
PRINT t&; r%(-2)
' A SUB's own array is made at each call: " 4  0 " twice.
local.array 4
local.array 4

' Subscripts out of range, and a dimension that does not exist, raise error 9:
' "error 9" five times, then "done".
st%(6) = 1
PRINT r%(-3)
PRINT grid(3, 1)
PRINT UBOUND(grid, 3)
ERASE dyn&
PRINT dyn&(1)
PRINT "done"
END

trouble:
PRINT "error"; ERR
RESUME NEXT

SUB double.all (a%())
  FOR k% = LBOUND(a%) TO UBOUND(a%): a%(k%) = a%(k%) * 2: NEXT k%
END SUB

SUB local.array (n%)
  DIM mine%(n%)
  PRINT UBOUND(mine%); mine%(n%)
  mine%(n%) = 99
END SUB

SUB total (a%(), result&)
  result& = 0
  FOR k% = LBOUND(a%) TO UBOUND(a%): result& = result& + a%(k%): NEXT k%
END SUB
