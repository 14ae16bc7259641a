' Ctrl-C typed at INPUT ends the program as Ctrl-Break does: "[-die-]", exit code 0.
LINE INPUT "name? "; a$
PRINT "not reached"
