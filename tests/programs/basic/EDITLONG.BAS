' 255 characters make a full line: the 256th beeps and is dropped; overwriting the last one is
' accepted and typing past the end beeps; in insert mode a full line takes nothing, not even a Tab.
FOR i = 1 TO 4
  LINE INPUT a$
  PRINT LEN(a$); LEFT$(a$, 2); RIGHT$(a$, 2)
NEXT
