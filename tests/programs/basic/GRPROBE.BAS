' SCREEN probes the adapter again when the BIOS equipment byte has changed: a CGA whose
' equipment byte says monochrome offers no graphics mode.
ON ERROR GOTO refused
DEF SEG = 0
SCREEN 1: PRINT "colour equipment: BIOS mode"; PEEK(&H449)
SCREEN 0: WIDTH 80
POKE &H410, PEEK(&H410) OR &H30
SCREEN 1
PRINT "monochrome equipment: BIOS mode"; PEEK(&H449)
END
refused:
PRINT "error"; ERR; "in line"; ERL
RESUME NEXT
