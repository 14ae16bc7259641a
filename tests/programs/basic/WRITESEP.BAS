' WRITE takes a semicolon between values as well as a comma, and writes a comma for either.
WRITE 1; "a"; -2.5
x% = 7
WRITE "x", x%; x% * 2, "end"
