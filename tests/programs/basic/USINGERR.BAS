' PRINT USING's failures, each trapped by ON ERROR: an empty format and one field too wide are
' "Illegal function call" (the literal text before the wide field is written first), a string
' for a numeric field or a number for a string field "Type mismatch". 24 positions still fit,
' and after an error the next PRINT is an ordinary one.
ON ERROR GOTO failed
f$ = ""
PRINT USING f$; 1
PRINT USING "##"; "text"
PRINT USING "!"; 5
PRINT USING "[#########################]"; 1
PRINT USING "[+######################.#]"; 1
PRINT USING "[#######################.]"; 1
PRINT USING "[**$#####################]"; 1
PRINT USING "[.#######################]"; 1
PRINT USING "a#b"; 1; "x"
PRINT 5
END
failed:
PRINT "<error"; ERR; "in line"; ERL; ">"
RESUME NEXT
