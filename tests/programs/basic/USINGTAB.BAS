' Every example of PRINT USING's table, each between bars: the bars are literal text of the
' format, written before the field and after it.
PRINT USING "|##.##|"; 0.5
PRINT USING "|.##|"; 0.5
PRINT USING "|#.##|"; -0.5
PRINT USING "|##.##|"; 123.456
PRINT USING "|##|"; 1.234567E+06
PRINT USING "|#,###.##|"; 1234.5
PRINT USING "|#,###.##|"; 123
PRINT USING "|$$##.##|"; 12
PRINT USING "|$$##.##|"; -12
PRINT USING "|**$##.##|"; 12
PRINT USING "|+##.##|"; 12
PRINT USING "|##.##-|"; -12
PRINT USING "|##.##-|"; 12
PRINT USING "|##.##^^^^|"; 1234.5
PRINT USING "|##.##^^^^|"; 1234.5#
PRINT USING "|!|"; "ABC"
PRINT USING "|\  \|"; "ABC"
PRINT USING "|\  \|"; "ABCDEF"
PRINT USING "|&|"; "ABC"
PRINT "|"; : PRINT USING "Total: ###"; 1; 2; : PRINT "|"
PRINT USING "|_###|"; 5
PRINT USING "|##.##|"; 0
' A format of literal text alone writes its text, then fails with "Illegal function call".
ON ERROR GOTO failed
PRINT USING "|only text|"; 1
PRINT "resumed after it"
END
failed:
PRINT "| error"; ERR
RESUME NEXT
