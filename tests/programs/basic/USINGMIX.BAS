' PRINT USING with its format in a variable or an expression; string and numeric items mixed,
' separated by semicolons and commas; the format used again and again, within a statement and
' across statements; the _ escapes and the literals that only look like fields; rounding half
' up on the 16 digits; numbers that overflow their field.
f$ = "[##.#]"
PRINT USING f$; 1.25; 2.35, -3
PRINT USING LEFT$(f$, 3) + "]"; 7
PRINT USING "& is ### years, \ \ ok"; "Ann"; 42; "yes!"
PRINT USING "<#>"; 1, 2,
PRINT "end"
FOR i = 1 TO 12: PRINT USING "###;"; i * i; : NEXT: PRINT
PRINT USING "(#)"; 1; 2; 3; 4; 5; 6; 7; 8; 9
PRINT USING "#-#|"; 1; 2; 3; -4
PRINT USING "_!_&_\_#_.__# _"; 5
PRINT USING "+x#"; 3
PRINT USING "a.b#"; 3
PRINT USING "\ab#"; 3
PRINT USING "[##,###,###]"; 1234567&
PRINT USING "[**##]"; 5; -5
PRINT USING "[##.#+]"; 5; -5
PRINT USING "[#.##]"; 0.285#; 0.005#; 0.005
PRINT USING "[##.##]"; 9.999
PRINT USING "[#.#]"; -0.01
' Overflow by one to four positions: the marker and the number in full.
PRINT USING "[##]"; 100; -100
PRINT USING "[#]"; 12345
PRINT USING "[$$#.##]"; 12345.678
' Overflow by more: the marker and the exponent form.
PRINT USING "[#]"; 123456
PRINT USING "[**#.#]"; -1234567
' Exponents of three digits: the marker and the last digit, or five carets.
PRINT USING "[#.#^^^^]"; 1D+120
PRINT USING "[#.#^^^^^]"; 1D+120
PRINT USING "[##.##^^^^^]"; 12
PRINT USING "[##.##^^^^]"; 0; -0.000123
' A closing TAB or SPC is no item for the format: the line ends after it.
PRINT USING "##"; 5; TAB(10)
PRINT USING "##"; 7; SPC(3)
PRINT USING "## "; 1; 2; TAB(12); 3
