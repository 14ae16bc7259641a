' The second module of DATAMAIN, with DATA of its own.
SUB ReadOther
    READ s$
    PRINT "other "; s$
END SUB
SUB RestoreOther
    RESTORE
END SUB
DATA first, second
