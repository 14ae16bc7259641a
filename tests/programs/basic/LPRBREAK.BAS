' Ctrl-Break ends the program while LPT1 is held open: what LPRINT sent is printed all the same.
LPRINT "printed before the break"
LPRINT "and the line left open";
LINE INPUT "name? "; a$
LPRINT "not reached"
