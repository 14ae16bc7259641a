' The second module of STRMAIN: its SUBs take elements of the main module's string array.
DECLARE SUB Suffix (v AS STRING)
COMMON SHARED ss$()

SUB SetBoth (v AS STRING)
  ss$(1) = "common"
  v = v + "+param"
  PRINT v; " "; ss$(1)
END SUB

SUB Relay (v AS STRING)
  DIM own$(1 TO 20)
  own$(1) = "local"
  f& = FRE("")
  Suffix v
END SUB

SUB Regrow (v AS STRING)
  REDIM ss$(1 TO 9)
  v = "never"
END SUB
