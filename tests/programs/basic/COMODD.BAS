' The main module of two (COMODDL.BAS is the other): string descriptors in COMMON after entries
' of an odd size, a STRING * 5, a record of three bytes and a STRING * 1, in blank and named
' COMMON. Each descriptor lies at an even address, the same in both modules, so the compaction
' of FRE in either finds every string's owner: the texts built in COMODDL, " 0  0  0 ", then
' each entry's distance from n%, only the descriptors moved to an even one: " 2  8  12  16 ".
DECLARE SUB Fill ()
TYPE Odd
    tag AS STRING * 3
END TYPE
COMMON SHARED n%, f AS STRING * 5, a$, r AS Odd, b$
COMMON SHARED /named/ g AS STRING * 1, c$
f = "fixed": r.tag = "odd": g = "g"
Fill
x = FRE("")
PRINT a$; " "; b$; " "; c$
PRINT VARPTR(a$) MOD 2; VARPTR(b$) MOD 2; VARPTR(c$) MOD 2
PRINT VARPTR(f) - VARPTR(n%); VARPTR(a$) - VARPTR(n%); VARPTR(r) - VARPTR(n%); VARPTR(b$) - VARPTR(n%)
