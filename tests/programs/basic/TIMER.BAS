' TIMER counts seconds since midnight from the DOS time, in hundredths; a deterministic run
' starts at midnight and its clock moves in ticks of about 55 ms.
PRINT TIMER < 1
TIME$ = "12:34:56"
t! = TIMER: PRINT t!; TIME$
' Wait for the next tick: the clock has moved by one tick's worth of hundredths.
DO: u! = TIMER: LOOP WHILE u! = t!
PRINT u! - t! > 0; u! - t! < .06
TIME$ = "23:59:59"
DO: LOOP WHILE TIMER >= 86399
PRINT TIMER; DATE$
' RANDOMIZE TIMER seeds from the clock, so a deterministic run draws the same numbers.
TIME$ = "08:00:00": RANDOMIZE TIMER: PRINT RND
END
