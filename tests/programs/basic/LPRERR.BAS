' An untrapped error ends the program while LPT1 is held open: what LPRINT sent is printed.
LPRINT "printed before the error"
LPRINT "and the line left open";
ERROR 5
LPRINT "not reached"
