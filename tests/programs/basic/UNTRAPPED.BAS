' An untrapped error ends the program with its report: the line number of the failing
' statement and the module, whose name is the file name cut to eight characters.
' Output: "before the error", "still running", a blank line, then the report for line 30.
10 PRINT "before the error"
20 s$ = "abc"
30 PRINT "still running": t$ = MID$(s$, 0, 1): PRINT "never printed"
40 PRINT "never printed either"
