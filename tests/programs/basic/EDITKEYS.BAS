' The line editor's commands, one line each, typed by EDITKEYS.KEY: overwrite, insert, Home and
' End, the word moves, Tab at 3 and 8, Backspace (at 0 it deletes the character under the
' cursor), Del, Esc, Ctrl-End, Right at the end, insert mode off again at the next line, the keys
' that beep (Up, Down, Alt-X, PgUp: BEL in the output), F1 with no text, and an empty line.
FOR i = 1 TO 17
  LINE INPUT "> "; a$
  PRINT "["; a$; "]"; LEN(a$)
NEXT
