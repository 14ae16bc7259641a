' KEY LIST writes every function key's string, a carriage return as a blank; KEY ON shows the
' key line on the last row, KEY OFF blanks it.
KEY 1, "LIST" + CHR$(13)
KEY 2, "RUN"
KEY 10, "a long string, longer than its label"
KEY LIST
KEY ON
LOCATE 20, 1: PRINT "the key line is on"; CSRLIN
KEY OFF
KEY ON
KEY ON
