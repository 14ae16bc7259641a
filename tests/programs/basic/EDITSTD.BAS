' Redirected standard input is typed into the line editor a byte at a time, so its control
' characters are the editor's commands (Backspace, Esc, Tab, Ctrl-K Home and Ctrl-R insert) and
' only the finished line reaches the redirected output.
FOR i = 1 TO 4
  LINE INPUT "> "; a$
  PRINT "["; a$; "]"; LEN(a$)
NEXT
