' The second module of MAINMOD: its COMMON variable is the main module's total%.
COMMON SHARED sum%
SUB accumulate (n%)
  sum% = sum% + n%
END SUB
FUNCTION doubled% (n%)
  doubled% = n% * 2
END FUNCTION
SUB finish (code%)
  ERROR code%
END SUB
