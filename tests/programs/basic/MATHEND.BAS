' An untrapped failure of a math routine ends the program with its report, at the call.
10 x = 1000
20 PRINT EXP(x)
30 END
