x = 1
KILL "A.TXT"
