' s$ = s$ + e appends e to s$: where the string lies when the room after it allows, anew when
' another string follows it or only compaction makes room. Every shape of the statement, and
' the FUNCTIONs that move string space or change the target while e is computed.
DECLARE FUNCTION Mover$ (n AS INTEGER)
DECLARE FUNCTION Changer$ ()
DECLARE SUB AddBang (t$)
'$DYNAMIC
DIM SHARED size AS INTEGER, s$
DIM SHARED low$(1 TO 10), a$(1 TO 4)
DIM f AS STRING * 8
DEF FNtwice$ (x$) = x$ + x$

' One character at a time: "ABCDEFGHIJKLMNOPQRSTUVWXYZ" 26
FOR i = 0 TO 25: s$ = s$ + CHR$(65 + i): NEXT i
PRINT s$; LEN(s$)
' Not the last string: t$ lies right after u$, so u$ moves; both stay right: "u+1+2 t"
u$ = "u": t$ = "t"
u$ = u$ + "+1": u$ = u$ + "+2"
PRINT u$; " "; t$
' Self-append, in place and with a string after it: "abababababababab" 16, "tt"
w$ = "ab": w$ = w$ + w$: w$ = w$ + w$: w$ = w$ + w$
t$ = t$ + t$
PRINT w$; LEN(w$); " "; t$
' A sum of several: "ABC-xyz!" "ABC-xyz!twice twice"
c$ = "ABC": c$ = c$ + "-" + LCASE$("XYZ") + CHR$(33)
PRINT c$
c$ = c$ + FNtwice$("twice ")
PRINT c$
' An empty target takes the value, an empty value leaves the target: "tail" "tail"
e$ = "": e$ = e$ + "tail": e$ = e$ + ""
PRINT e$; " "; e$
' Array elements, by variable and by computed subscripts: "one+two" "x!" "yzyz"
j = 2
a$(1) = "one": a$(1) = a$(1) + "+two"
a$(j) = "x": a$(j) = a$(j) + "!"
a$(j + 1) = "yz": a$(j + 1) = a$(j + 1) + a$(j + 1)
PRINT a$(1); " "; a$(j); " "; a$(3)
' A fixed-length string keeps its length, the sum cut to it: "[ab      ]" "[abcdef  ]"
f = "ab": f = f + "cd"
PRINT "["; f; "]"
f = "abcdef": f = f + "ghij"
PRINT "["; f; "]"
' A fixed-length string appended to a variable-length one, blanks and all: "v:abcdef  "
v$ = "v:": v$ = v$ + f
PRINT v$
' A by-reference parameter, a variable's and an element's: "u+1+2!" "one+two!"
CALL AddBang(u$): CALL AddBang(a$(1))
PRINT u$; " "; a$(1)
' The value calls a FUNCTION that moves the block heap and compacts string space:
' "ABCDEFGHIJKLMNOPQRSTUVWXYZ+right" "one+two!+right"
s$ = s$ + Mover$(0)
a$(1) = a$(1) + Mover$(0)
PRINT s$; " "; a$(1)
' The FUNCTION changes the target itself: the sum reads it after the call: "changed<"
s$ = s$ + Changer$
PRINT s$
' CHR$ appended to an element; a code out of range stops the append: "abc" " 5" "changed<"
a$(4) = "": FOR i = 1 TO 3: a$(4) = a$(4) + CHR$(96 + i): NEXT i
PRINT a$(4)
ON ERROR GOTO BadCode
s$ = s$ + CHR$(256)
PRINT s$
' String space nearly full: the strings between the pieces left go, so the 3000 characters fit
' only once compaction has joined the pieces.
ON ERROR GOTO Full
DIM k$(1 TO 80)
g$ = "g"
n = 0
DO
    n = n + 1
    k$(n) = STRING$(1000, 48 + n MOD 10)
LOOP UNTIL n = 80
Filled:
ON ERROR GOTO 0
FOR i = 1 TO n - 1 STEP 2: k$(i) = "": NEXT i
g$ = g$ + STRING$(3000, "h")
ok = LEN(g$) = 3001 AND g$ = "g" + STRING$(3000, "h")
FOR i = 2 TO n - 1 STEP 2
    IF k$(i) <> STRING$(1000, 48 + i MOD 10) THEN ok = 0
NEXT i
IF ok THEN PRINT "full: all strings kept" ELSE PRINT "full: a string was damaged"
END

Full:
    n = n - 1
    RESUME Filled

BadCode:
    PRINT ERR
    RESUME NEXT

SUB AddBang (t$)
    t$ = t$ + "!"
END SUB

FUNCTION Changer$
    s$ = "changed"
    Changer$ = "<"
END FUNCTION

FUNCTION Mover$ (n AS INTEGER)
    ' The heap's blocks move when low$() is dimensioned anew, the strings when FRE compacts.
    ERASE low$
    size = size + 20 + n
    REDIM low$(1 TO size)
    FOR i = 1 TO size STEP 3: low$(i) = STRING$(i, "-"): NEXT i
    x = FRE("")
    Mover$ = "+right"
END FUNCTION
