' The second module of BYMAIN: its SUBs and FUNCTION take elements of the main module's arrays.
DECLARE SUB Clear2 (v AS INTEGER)
COMMON SHARED cc() AS INTEGER

SUB SetBoth (v AS INTEGER)
  cc(1) = 10
  PRINT v;
  v = v + 1
  PRINT cc(1);
END SUB

FUNCTION Grown& (v AS LONG)
  v = v + 1
  Grown& = v
END FUNCTION

SUB Relay (v AS INTEGER)
  Clear2 v
END SUB

SUB Halve (v AS DOUBLE)
  v = v / 2
END SUB

SUB Fails (v AS INTEGER)
  ERROR 7
END SUB
