' COLOR's border on a CGA: the colour-select value the BIOS keeps is border + 16 x background bit 3.
DEF SEG = &H40
COLOR 7, 0, 5: PRINT PEEK(&H66) AND &H1F
COLOR 7, 10, 5: PRINT PEEK(&H66) AND &H1F
COLOR , 1, 2: PRINT PEEK(&H66) AND &H1F
PRINT HEX$(SCREEN(1, 1, 1)); " "; HEX$(SCREEN(2, 1, 1)); " "; HEX$(SCREEN(3, 1, 1))
