' Ctrl-Break while INPUT waits for a key ends the program with "[-die-]", exit code 0.
PRINT "before"
LINE INPUT "name? "; a$
PRINT "not reached"
