' The math functions under DEFINT, DEFLNG, DEFSNG and DEFDBL: an INTEGER, LONG or SINGLE
' argument gives a SINGLE result, a DOUBLE argument a DOUBLE, and the target's type rounds it.
' A SINGLE result widened to DOUBLE keeps only what SINGLE holds.
DEFINT I
DEFLNG L
DEFSNG S
DEFDBL D
i = 2: l = 100000: s = .5: d = .5
PRINT SIN(i); LOG(l); EXP(s); ATN(d)
PRINT COS(d) * 1; TAN(s) + d; SQR(s) + d
' Stored in an INTEGER the result is rounded, in a DOUBLE kept whole.
i = EXP(i): d = EXP(d): s = EXP(d)
PRINT i; d; s
' RND and TIMER are SINGLE whatever they are stored in.
dn = RND: dd = RND(0)
PRINT dn; dd; dd = dn
PRINT INT(d); FIX(-d); SGN(-d); INT(l / 3); SGN(l)
