' INPUT typed at the keyboard: too many items, too few and a string for a number each get
' "Redo from start" and the prompt again; the accepted line is assigned. A line edited with
' Backspace and Home before Enter is parsed as it stands at Enter.
INPUT "two numbers"; a, b
PRINT a; b
INPUT "name, age", n$, age%
PRINT n$; age%
