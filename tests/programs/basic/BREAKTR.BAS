' A program compiled with trace support (it has a TRON, even one that never runs) polls the
' keyboard at every line, so Ctrl-Break ends even a loop that reads no key, with "[-die-]".
IF n < 0 THEN TRON
DO
  n = n + 1
LOOP UNTIL n = 5000000
PRINT "not reached"
