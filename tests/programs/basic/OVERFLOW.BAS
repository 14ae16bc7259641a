' An untrapped INTEGER overflow ends the program with its report.
10 a% = 32767
20 a% = a% + 1
30 END
