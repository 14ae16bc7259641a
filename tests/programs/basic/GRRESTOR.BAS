' A program that ends in a graphics mode leaves DOS the text mode it found: the screen's text at
' exit is the cleared text screen.
SCREEN 13
PRINT "in SCREEN 13"
