' INPUT inside a SUB and inside a GOSUB: after an error in the parse the statement starts again
' in the frame it was in, so the SUB's locals and the GOSUB's return still work afterwards.
DECLARE SUB Ask (depth%)
Ask 2
GOSUB again
PRINT "back in the main module"
END
again:
INPUT "In the GOSUB"; g%
PRINT "g% ="; g%
RETURN

SUB Ask (depth%)
    DIM local AS INTEGER
    INPUT "In the SUB"; local
    PRINT "local ="; local; "depth ="; depth%
    IF depth% > 1 THEN Ask depth% - 1
END SUB
