' Each module reads its own DATA: two modules, two DataLists, two read positions. READ in the
' second module's SUB reads that module's list; RESTORE in one leaves the other where it was.
DECLARE SUB ReadOther ()
DECLARE SUB RestoreOther ()
READ a%: PRINT "main"; a%
ReadOther
READ a%: PRINT "main"; a%
ReadOther
RestoreOther
READ a%: PRINT "main"; a%
ReadOther
DATA 1, 2, 3
