' RESUME line in a module other than the main one: RESUMEM2's handler resumes into its own
' module-level code, which loops there and ends the program.
DECLARE SUB Start ()
PRINT "start"
Start
PRINT "not reached"
