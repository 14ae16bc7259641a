' OPEN in both forms: names, numbers, modes, devices and the errors each one raises; FREEFILE,
' FILEATTR and CLOSE.
ON ERROR GOTO caught

' Names: empty, wildcards, a second ".", a colon inside, above the root, an invalid drive.
e% = 0: OPEN "" FOR INPUT AS #1: PRINT "empty name"; e%
e% = 0: OPEN "*.TXT" FOR INPUT AS #1: PRINT "wildcard"; e%
e% = 0: OPEN "a.b.c" FOR OUTPUT AS #1: PRINT "two dots"; e%
e% = 0: OPEN "com3:" FOR OUTPUT AS #1: PRINT "COM3:"; e%
e% = 0: OPEN "..\..\x" FOR OUTPUT AS #1: PRINT "above the root"; e%
e% = 0: OPEN "q:x" FOR OUTPUT AS #1: PRINT "no drive Q:"; e%
e% = 0: OPEN "a+b" FOR OUTPUT AS #1: PRINT "a plus"; e%

' Numbers and record lengths.
e% = 0: OPEN "n.txt" FOR OUTPUT AS #0: PRINT "number 0"; e%
e% = 0: OPEN "n.txt" FOR OUTPUT AS #256: PRINT "number 256"; e%
e% = 0: OPEN "n.txt" FOR OUTPUT AS #1 LEN = 0: PRINT "LEN = 0"; e%
e% = 0: OPEN "n.txt" FOR RANDOM AS #1 LEN = -5: PRINT "LEN = -5"; e%

' Missing files and folders.
e% = 0: OPEN "missing.txt" FOR INPUT AS #1: PRINT "missing file"; e%
e% = 0: OPEN "nodir\x.txt" FOR INPUT AS #1: PRINT "missing folder"; e%
e% = 0: OPEN "nodir\x.txt" FOR OUTPUT AS #1: PRINT "missing folder, output"; e%

' The short form's mode letters.
e% = 0: OPEN "x", #1, "n.txt": PRINT "mode X"; e%
e% = 0: OPEN "", #1, "n.txt": PRINT "mode empty"; e%
e% = 0: OPEN "o", #1, "n.txt": PRINT "mode o"; e%; FILEATTR(1, 1)
CLOSE #1

' The devices the run-time drives: their modes, and PIPE.
e% = 0: OPEN "KYBD:" FOR OUTPUT AS #1: PRINT "KYBD: output"; e%
e% = 0: OPEN "CONS:" FOR INPUT AS #1: PRINT "CONS: input"; e%
e% = 0: OPEN "SCRN:" FOR INPUT AS #1: PRINT "SCRN: input"; e%
e% = 0: OPEN "PIPE:sort" FOR OUTPUT AS #1: PRINT "PIPE:"; e%
e% = 0: OPEN "scrn:" FOR OUTPUT AS #1: PRINT "SCRN: output"; e%; FILEATTR(1, 1); FILEATTR(1, 2)
CLOSE 1

' The same file twice: for INPUT it works, a second OUTPUT is refused, as is a number in use.
OPEN "twice.txt" FOR OUTPUT AS #1
e% = 0: OPEN "TWICE.TXT" FOR APPEND AS #2: PRINT "second output"; e%
e% = 0: OPEN "other.txt" FOR OUTPUT AS #1: PRINT "number in use"; e%
CLOSE #1
OPEN "twice.txt" FOR INPUT AS #1
e% = 0: OPEN ".\twice.txt" FOR INPUT AS #2: PRINT "second input"; e%
CLOSE

' A name is cut to 8.3: the long name and the short one are one file.
OPEN "abcdefghijk" FOR OUTPUT AS #1
PRINT #1, "cut"
CLOSE #1
OPEN "ABCDEFGH.IJK" FOR INPUT AS #1
LINE INPUT #1, a$
PRINT "8.3: "; a$
CLOSE #1

' Every mode's FILEATTR, and APPEND with ACCESS WRITE.
OPEN "m1" FOR OUTPUT AS #1: CLOSE #1
OPEN "m1" FOR INPUT AS #1
OPEN "m2" FOR OUTPUT AS #2
OPEN "m3" FOR RANDOM AS #3
OPEN "m4" FOR APPEND AS #4
OPEN "m5" FOR BINARY AS #5
FOR i% = 1 TO 5: PRINT FILEATTR(i%, 1); : NEXT: PRINT
e% = 0: PRINT FILEATTR(1, 3): PRINT "FILEATTR 3"; e%
e% = 0: PRINT FILEATTR(9, 1): PRINT "FILEATTR of 9"; e%
e% = 0: OPEN "twice.txt" FOR APPEND ACCESS WRITE AS #6: PRINT "APPEND ACCESS WRITE"; e%
' A sharing mode meets the compatibility mode of the opens above: permission denied.
e% = 0: OPEN "m3" FOR RANDOM ACCESS READ WRITE SHARED AS #7 LEN = 20: PRINT "SHARED on m3"; e%
e% = 0: OPEN "m1" FOR INPUT ACCESS READ LOCK WRITE AS #8: PRINT "LOCK WRITE on m1"; e%
OPEN "m6" FOR RANDOM ACCESS READ WRITE SHARED AS #7 LEN = 20
OPEN "n.txt" FOR INPUT ACCESS READ LOCK WRITE AS #8
PRINT FILEATTR(7, 1); FILEATTR(8, 1)

' FREEFILE: the smallest number not in use; CLOSE of numbers not open does nothing.
CLOSE #2, #4, 5, 6
PRINT "FREEFILE"; FREEFILE
CLOSE
PRINT "FREEFILE"; FREEFILE
OPEN "m1" FOR INPUT AS #1: OPEN "m2" FOR INPUT AS #3
PRINT "FREEFILE"; FREEFILE
CLOSE #7
CLOSE
END

caught:
e% = ERR
RESUME NEXT
