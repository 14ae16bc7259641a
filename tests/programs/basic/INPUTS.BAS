' Console INPUT from redirected standard input: every line the program reads is echoed into
' the output after its prompt, as the line editor does when both standard handles are
' redirected. Errors inside an item's parse are shown, then "Redo from start", and the prompt
' asks again; ON ERROR never sees them. The input file ends some lines with CR LF, some with LF
' alone.
ON ERROR GOTO trap
' 1 2 3 is 123; 2.5 rounds to even; 40000 is an Overflow, then 7 is taken.
INPUT a%: PRINT a%
INPUT a%: PRINT a%
INPUT a%: PRINT a%
' &HFFFF fits 16 bits: -1 in an INTEGER and in a LONG; &H10000 is 65536, &HFFFF& 65535.
INPUT i%, l&, m&, n&: PRINT i%; l&; m&; n&
' One item for two variables, then three: Redo from start twice, then 5,6.
INPUT "Two numbers"; x%, y%: PRINT x% + y%
' A quoted item keeps its comma; an unquoted one ends at the first comma, trailing blanks gone.
INPUT q$, u$: PRINT "["; q$; "]["; u$; "]"
' An empty line is 0 for one number, the empty string for one string.
INPUT "Empty", e: PRINT e
INPUT e$: PRINT "["; e$; "]"
' 5! is accepted into an INTEGER; 5.5% is a Type mismatch inside the parse.
INPUT t%: PRINT t%
INPUT t%: PRINT t%
' A comma after the prompt: no question mark. INPUT; keeps the line open.
INPUT "Single, double: ", s!, d#: PRINT s!; d#
INPUT ; "Kept", k$: PRINT " after "; k$
' A fixed-length string, an array element and a record field as targets.
TYPE Pair
    first AS INTEGER
    word AS STRING * 4
END TYPE
DIM p AS Pair, f AS STRING * 3, v(3) AS LONG
INPUT f, v(2), p.first, p.word: PRINT "["; f; "]"; v(2); p.first; "["; p.word; "]"
' RANDOMIZE asks for its seed the same way; 40000 is too big for it.
RANDOMIZE
PRINT "seed taken"
' The input ends before this line: error 62, which the handler sees.
INPUT z
PRINT "not reached"
END
trap:
PRINT "error"; ERR
END
