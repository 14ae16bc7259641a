' INPUT # that runs past a RANDOM file's record buffer raises 50, FIELD overflow, which the
' handler traps and RESUME NEXT passes, with a fixed-length string of an odd size among the
' variables: what was read before the error is kept, string space stays sound through the
' error's clean-up and the compaction of FRE, and the buffer is read again from where the
' statement started.
DECLARE SUB ReadInSub ()
ON ERROR GOTO trap
DIM tag AS STRING * 3
tag = "abc"
OPEN "RECORDS.DAT" FOR RANDOM AS #1 LEN = 16
PRINT #1, "first 1"
SEEK #1, 1
INPUT #1, w$, k%
PRINT "w$="; w$; " k%="; k%
x = FRE("")
INPUT #1, v$
PRINT "v$="; v$; " "; tag
ReadInSub
x = FRE("")
CLOSE #1
KILL "RECORDS.DAT"
PRINT "done"
END
trap:
PRINT "error"; ERR
RESUME NEXT

SUB ReadInSub
    DIM odd AS STRING * 5
    SEEK #1, 1
    INPUT #1, s$, n%
    x = FRE("")
    odd = "local"
    PRINT "s$="; s$; " n%="; n%; " "; odd
END SUB
