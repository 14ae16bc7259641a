' DATE$ and TIME$ read and set the emulated machine's clock through DOS; a deterministic run
' starts at 01-01-2026 00:00:00. Every text a statement refuses is error 5, and leaves the clock
' as it was.
ON ERROR GOTO trap
PRINT DATE$; " "; TIME$; LEN(DATE$); LEN(TIME$)
' Dates: a two-digit year is 19xx, so 3/9/24 asks for 1924, which DOS refuses.
FOR i% = 1 TO 10
    READ text$
    DATE$ = text$
    PRINT text$; " -> "; DATE$
NEXT
DATA 3/9/24, 3-9-2024, 03/09/2024, 12-31-1999, 3-9-202, 3-9-20245, 3-9, 13-1-1990, 2-29-2023, ""
' Times: hours required, minutes and seconds 0 when left out.
FOR i% = 1 TO 9
    READ text$
    TIME$ = text$
    PRINT text$; " -> "; LEFT$(TIME$, 5)
NEXT
DATA "1:2:3", 13.45.00, "25:00:00", 12-30-00, "12:30", 7, "23:60", "", x
' The seconds of a set time read back as set.
TIME$ = "1:2:3": PRINT TIME$
END
trap:
PRINT "error"; ERR; "for "; text$
RESUME NEXT
