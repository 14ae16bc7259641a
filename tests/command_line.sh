#!/bin/sh
# What basrun and basc say and write about themselves: the help text, the default image name,
# the listing of --disassemble, the end at --max-instructions.
# Usage: command_line.sh BASRUN BASC WINDOW (1 when basrun has its window front-end, else 0)
set -u
basrun="$1"; basc="$2"; window="$3"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

help=$("$basrun" --help) || fail "basrun --help exits with $?"
usage_lines=$(printf '%s\n' "$help" | grep -ci 'usage')
[ "$usage_lines" -eq 1 ] || fail "basrun --help has $usage_lines usage lines"
for option in --alt400 --version --disassemble --max-instructions --clock-start --keys --keys-file --env --env-inherit --stdin-binary \
  'headless|terminal|window' BASRUN_DISPLAY Alt+Enter --lpt1 --lpt2 --lpt3; do
  printf '%s\n' "$help" | grep -q -e "$option" || fail "basrun --help does not list $option"
done

printf 'PRINT 1\n' >"$scratch/prog.bas"
for bad in "2024-02-30 00:00:00" "1979-12-31 23:59:59" "2024-01-01" "2024-01-01 24:00:00" "junk"; do
  if "$basrun" --clock-start "$bad" "$scratch/prog.bas" >/dev/null 2>"$scratch/clock.err"; then
    fail "--clock-start '$bad' is accepted"
  fi
  grep -q -e "--clock-start wants" "$scratch/clock.err" || fail "--clock-start '$bad' says: $(cat "$scratch/clock.err")"
done
# --clock-start sets the emulated clock; passing midnight moves the date on.
printf 'PRINT DATE$; " "; TIME$\nDO WHILE DATE$ = "12-31-1999": LOOP\nPRINT DATE$; " "; TIME$\n' >"$scratch/midnight.bas"
midnight=$("$basrun" --deterministic --clock-start "1999-12-31 23:59:59" "$scratch/midnight.bas" | tr -d '\r')
[ "$midnight" = "$(printf '12-31-1999 23:59:59\n01-01-2000 00:00:00')" ] || fail "--clock-start: $midnight"
(cd "$scratch" && "$basc" prog.bas) || fail "basc prog.bas exits with $?"
[ -f "$scratch/PROG.EXE" ] || fail "basc prog.bas does not write PROG.EXE: $(ls "$scratch")"
[ ! -f "$scratch/prog.EXE" ] || fail "basc prog.bas writes prog.EXE"

# The listing starts at the module's code, not at its header, names the routine each far call
# reaches, and is the same for the source and for its image.
printf 'PRINT "hi"\nEND\n' >"$scratch/list.bas"
(cd "$scratch" && "$basc" list.bas) || fail "basc list.bas exits with $?"
"$basrun" --disassemble "$scratch/list.bas" >"$scratch/source.lst" || fail "--disassemble of a .BAS exits with $?"
"$basrun" --disassemble "$scratch/LIST.EXE" >"$scratch/image.lst" || fail "--disassemble of an .EXE exits with $?"
cmp -s "$scratch/source.lst" "$scratch/image.lst" || fail "the listings of list.bas and LIST.EXE differ"
[ "$(sed -n 2p "$scratch/image.lst")" = "; module LIST at 0000:0030" ] ||
  fail "the listing does not start with the module: $(sed -n 2p "$scratch/image.lst")"
sed -n 3p "$scratch/image.lst" | grep -q '^0030 ' || fail "the code does not start at 0030: $(sed -n 3p "$scratch/image.lst")"
grep -q 'callf 0000:[0-9A-F]* ; PRINT_STRING_END (152)$' "$scratch/image.lst" ||
  fail "the PRINT's far call is not named: $(grep callf "$scratch/image.lst")"
grep -q 'callf 0000:[0-9A-F]* ; END (233)$' "$scratch/image.lst" || fail "the END's far call is not named"

# A loop of big string operations ends at the instruction limit, with its message and exit code
# 2, after few passes: every byte a pass moves (16 KB) counts against the 20,000 instructions,
# which pay for twenty passes at the most (forty is the bound: charges may be gathered a while).
printf 'a$ = SPACE$(8000)\nDO\n  b$ = a$ + a$\n  n = n + 1\n  PRINT n\nLOOP\n' >"$scratch/strings.bas"
"$basrun" --deterministic --max-instructions 20000 "$scratch/strings.bas" >"$scratch/strings.out" 2>"$scratch/strings.err"
code=$?
[ "$code" -eq 2 ] || fail "--max-instructions ends the string loop with exit code $code"
grep -q 'instruction limit reached$' "$scratch/strings.err" ||
  fail "--max-instructions says: $(cat "$scratch/strings.err")"
passes=$(grep -c . "$scratch/strings.out")
[ "$passes" -ge 1 ] && [ "$passes" -le 40 ] || fail "the string loop ran $passes passes in 20,000 instructions"
# Key scripts. KEYECHO.EXE types back what it reads from standard input until Enter.
keyecho="$(dirname "$0")/../examples/KEYECHO.EXE"
out=$("$basrun" --deterministic --keys 'Hi{{}}{Enter}' "$keyecho" </dev/null) || fail "--keys: exit code $?"
[ "$out" = "Hi{}" ] || fail "--keys typed '$out', not 'Hi{}'"
printf 'Yo\n' >"$scratch/keys.txt"
out=$("$basrun" --deterministic --keys-file "$scratch/keys.txt" "$keyecho" </dev/null) ||
  fail "--keys-file: exit code $?"
[ "$out" = "Yo" ] || fail "--keys-file typed '$out', not 'Yo' (a line break is Enter)"
# The keyboard is standard input even when basrun's own is redirected: the pipe is not read.
out=$(printf 'piped\r\n' | "$basrun" --deterministic --keys 'k{Enter}' "$keyecho") || fail "--keys with a pipe: $?"
[ "$out" = "k" ] || fail "--keys with a pipe typed '$out'"
# Redirected standard input is a DOS text file: a lone LF arrives as CR LF, so the CR ends the
# line; --stdin-binary passes the LF.
out=$(printf 'ab\ncd\r' | "$basrun" --deterministic "$keyecho") || fail "a piped line: $?"
[ "$out" = "ab" ] || fail "a piped Linux line reads as '$out'"
out=$(printf 'ab\ncd\r' | "$basrun" --deterministic --stdin-binary "$keyecho") || fail "--stdin-binary: $?"
[ "$out" = "$(printf 'ab\ncd')" ] || fail "--stdin-binary reads '$out'"

# The script ends while the program still waits: exit code 3, one line on standard error, and
# the screen is still written.
"$basrun" --deterministic --display headless --keys 'ab{Wait 200}c' --screen-text "$scratch/screen.txt" \
  "$keyecho" >"$scratch/out" 2>"$scratch/err"
code=$?
[ "$code" -eq 3 ] || fail "a program left waiting for a key exits with $code, not 3"
[ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "not one line on standard error: $(cat "$scratch/err")"
grep -q 'waits for a key, and the key script has ended' "$scratch/err" || fail "the message: $(cat "$scratch/err")"
[ "$(head -n 1 "$scratch/screen.txt")" = "abc" ] || fail "the screen text: $(head -n 1 "$scratch/screen.txt")"

# A bad script is refused before the program runs.
for script in '{Nope}' 'a}' '{Enter' '{Wait soon}' '{Break}'; do
  "$basrun" --deterministic --keys "$script" "$(dirname "$0")/../examples/HELLO.EXE" >"$scratch/out" 2>"$scratch/err"
  code=$?
  [ "$code" -eq 2 ] || fail "--keys '$script' exits with $code, not 2"
  [ ! -s "$scratch/out" ] || fail "--keys '$script' ran the program: $(cat "$scratch/out")"
  grep -q '^basrun: --keys: at character [0-9]*: ' "$scratch/err" || fail "--keys '$script' says: $(cat "$scratch/err")"
done
"$basrun" --keys a --keys-file "$scratch/keys.txt" "$keyecho" 2>/dev/null
[ $? -eq 2 ] || fail "--keys with --keys-file is accepted"
"$basrun" --keys-file "$scratch/none.txt" "$keyecho" 2>"$scratch/err"
[ $? -eq 2 ] || fail "a missing --keys-file is accepted"
grep -q "cannot read" "$scratch/err" || fail "a missing --keys-file says: $(cat "$scratch/err")"

# The front-end: --display, else BASRUN_DISPLAY. Named in either, the headless screen is the
# program's console, so nothing reaches the redirected output.
hello="$(dirname "$0")/../examples/HELLO.EXE"
BASRUN_DISPLAY=headless "$basrun" --deterministic --screen-text "$scratch/hello.txt" "$hello" >"$scratch/out" ||
  fail "BASRUN_DISPLAY=headless: exit code $?"
[ ! -s "$scratch/out" ] && grep -q 'Hello' "$scratch/hello.txt" ||
  fail "BASRUN_DISPLAY=headless wrote '$(cat "$scratch/out")' to standard output"
BASRUN_DISPLAY=bogus "$basrun" --deterministic "$hello" >/dev/null 2>"$scratch/err"
[ $? -eq 2 ] || fail "BASRUN_DISPLAY=bogus is accepted"
grep -q "^basrun: BASRUN_DISPLAY wants headless|terminal|window, not 'bogus'$" "$scratch/err" ||
  fail "BASRUN_DISPLAY=bogus says: $(cat "$scratch/err")"
out=$(BASRUN_DISPLAY=bogus "$basrun" --deterministic --display headless --screen-text "$scratch/hello.txt" "$hello") ||
  fail "--display does not win over BASRUN_DISPLAY: exit code $?"
# The window, on SDL's dummy driver: KEYECHO.EXE's echo lands on its screen, and the key script
# types.
if [ "$window" = 1 ]; then
  SDL_VIDEODRIVER=dummy "$basrun" --deterministic --display window --keys 'win{Enter}' \
    --screen-text "$scratch/window.txt" "$keyecho" >"$scratch/out" 2>"$scratch/err" ||
    fail "--display window: exit code $?: $(cat "$scratch/err")"
  [ "$(head -1 "$scratch/window.txt")" = "win" ] || fail "the window's screen shows '$(cat "$scratch/window.txt")'"
  [ ! -s "$scratch/out" ] || fail "--display window wrote '$(cat "$scratch/out")' to standard output"
else
  BASRUN_DISPLAY=window "$basrun" --deterministic "$hello" >/dev/null 2>"$scratch/err"
  [ $? -eq 2 ] || fail "a basrun without a window accepts BASRUN_DISPLAY=window"
  grep -q "without window support" "$scratch/err" || fail "BASRUN_DISPLAY=window says: $(cat "$scratch/err")"
fi
# Two basrun processes on one folder: the record one of them LOCKs is refused to the other (70
# for its LOCK and its GET), the records beside it are not. The holder makes READY once it
# holds the lock and keeps it until a line arrives on its standard input, a FIFO.
locks="$scratch/locks"
mkdir "$locks" && mkfifo "$locks/go" || fail "no scratch folder and FIFO for the LOCK check"
cat >"$locks/holder.bas" <<'EOF'
ON ERROR GOTO caught
OPEN "shared.dat" FOR RANDOM SHARED AS #1 LEN = 8
a$ = "one": PUT #1, 1, a$: a$ = "two": PUT #1, 2, a$: a$ = "three": PUT #1, 3, a$
LOCK #1, 2
PRINT "holder LOCK"; e%
OPEN "ready" FOR OUTPUT AS #2: CLOSE #2
LINE INPUT go$
e% = 0: UNLOCK #1, 2
PRINT "holder UNLOCK"; e%
CLOSE
END
caught:
e% = ERR
RESUME NEXT
EOF
cat >"$locks/other.bas" <<'EOF'
ON ERROR GOTO caught
OPEN "shared.dat" FOR RANDOM SHARED AS #1 LEN = 8
e% = 0: LOCK #1, 2: PRINT "LOCK 2"; e%
e% = 0: GET #1, 2, b$: PRINT "GET 2"; e%
e% = 0: LOCK #1, 1 TO 3: PRINT "LOCK 1 TO 3"; e%
e% = 0: LOCK #1, 3: PRINT "LOCK 3"; e%
e% = 0: UNLOCK #1, 3: PRINT "UNLOCK 3"; e%
e% = 0: GET #1, 1, b$: PRINT "GET 1 "; b$; e%
CLOSE
END
caught:
e% = ERR
RESUME NEXT
EOF
(cd "$locks" && "$basrun" --deterministic --drive "C=$locks" holder.bas <go >holder.out 2>&1) &
holder=$!
exec 3>"$locks/go"
waited=0
while [ ! -f "$locks/READY" ] && [ "$waited" -lt 600 ]; do sleep 0.1; waited=$((waited + 1)); done
[ -f "$locks/READY" ] || fail "the LOCK holder never got ready: $(cat "$locks/holder.out")"
(cd "$locks" && "$basrun" --deterministic --drive "C=$locks" other.bas </dev/null >other.out 2>&1)
# A holder that is gone reads nothing: no SIGPIPE for the script.
(printf 'go\r\n' >&3) 2>/dev/null
exec 3>&-
wait "$holder"
held=$(tr -d '\r' <"$locks/holder.out")
refused=$(tr -d '\r' <"$locks/other.out")
# The line the holder reads is echoed, as DOS echoes redirected input.
[ "$held" = "$(printf 'holder LOCK 0 \ngo\nholder UNLOCK 0 ')" ] &&
  [ "$refused" = "$(printf 'LOCK 2 70 \nGET 2 70 \nLOCK 1 TO 3 70 \nLOCK 3 0 \nUNLOCK 3 0 \nGET 1 one 0 ')" ] ||
  fail "a LOCKed record in one process: holder: $held; other: $refused"

# Images the fuzzers found faults with: each must end as basrun ends a run, never by a signal.
# LONGRUN.EXE prints a string whose damaged length, added to the cursor's column, passes 65535.
"$basrun" --deterministic --display headless --max-instructions 1000000 \
  "$(dirname "$0")/images/LONGRUN.EXE" >/dev/null 2>"$scratch/err"
code=$?
[ "$code" -eq 2 ] || fail "LONGRUN.EXE ends with exit code $code: $(cat "$scratch/err")"

# Printers. TYPEWRIT.EXE types its keys on PRN, or on the device its command tail names, and
# says so when the printer does not answer (exit code 1).
# Some runs are in a folder of their own: the paths must hold from there.
examples="$(cd "$(dirname "$0")/../examples" && pwd)"
typewriter="$examples/TYPEWRIT.EXE"
hello="$examples/HELLO.EXE"
case "$basrun" in /*) ;; *) basrun="$(pwd)/$basrun" ;; esac
mkdir "$scratch/printing"
# By default LPT1 prints into LPT1.PRN in the current folder, made at the first byte, appended to.
(cd "$scratch/printing" && "$basrun" --deterministic "$hello" >/dev/null) || fail "HELLO.EXE exits with $?"
[ ! -e "$scratch/printing/LPT1.PRN" ] || fail "a program that prints nothing makes LPT1.PRN"
(cd "$scratch/printing" && "$basrun" --deterministic --keys 'Hi{Enter}{Esc}' "$typewriter" >/dev/null) ||
  fail "TYPEWRIT.EXE on LPT1.PRN exits with $?"
(cd "$scratch/printing" && "$basrun" --deterministic --keys 'Yo{Esc}' "$typewriter" >/dev/null) ||
  fail "TYPEWRIT.EXE on LPT1.PRN again exits with $?"
[ "$(cat "$scratch/printing/LPT1.PRN")" = "$(printf 'Hi\r\nYo')" ] ||
  fail "LPT1.PRN holds '$(cat "$scratch/printing/LPT1.PRN")'"
"$basrun" --deterministic --lpt1 "$scratch/one.prn" --keys 'a{Esc}' "$typewriter" >/dev/null || fail "--lpt1: $?"
[ "$(cat "$scratch/one.prn")" = "a" ] || fail "--lpt1 FILE holds '$(cat "$scratch/one.prn")'"
err=$("$basrun" --deterministic --lpt1 - --keys 'b{Esc}' "$typewriter" 2>&1 >/dev/null) || fail "--lpt1 -: $?"
[ "$err" = "b" ] || fail "--lpt1 - writes '$err' on standard error"
"$basrun" --deterministic --lpt2 "$scratch/two.prn" --keys 'c{Esc}' "$typewriter" LPT2 >/dev/null || fail "--lpt2: $?"
[ "$(cat "$scratch/two.prn")" = "c" ] || fail "--lpt2 FILE holds '$(cat "$scratch/two.prn" 2>&1)'"
"$basrun" --deterministic --lpt3 "$scratch/three.prn" --keys 'd{Esc}' "$typewriter" lpt3: >/dev/null ||
  fail "--lpt3: $?"
[ "$(cat "$scratch/three.prn")" = "d" ] || fail "--lpt3 FILE holds '$(cat "$scratch/three.prn" 2>&1)'"
# Nothing is attached to LPT2 by default: it times out, and DOS fails the write.
out=$(cd "$scratch/printing" && "$basrun" --deterministic --keys 'e{Esc}' "$typewriter" LPT2)
code=$?
[ "$code" -eq 1 ] || fail "TYPEWRIT.EXE on an LPT2 with nothing attached exits with $code"
printf '%s\n' "$out" | grep -q "The printer does not answer." || fail "LPT2 with nothing attached: $out"
out=$(cd "$scratch/printing" && "$basrun" --deterministic --lpt1 '' --keys 'e{Esc}' "$typewriter")
code=$?
[ "$code" -eq 1 ] || fail "TYPEWRIT.EXE with --lpt1 '' exits with $code"
# A BASIC program's PRINT # and WRITE # on a file opened on LPT2, attached to a file, with the
# printer's line ends; LPRINT meanwhile goes to LPT1.
printf 'OPEN "LPT2:" FOR OUTPUT AS #2\nPRINT #2, "two"; 2\nWRITE #2, "w", 3\nLPRINT "one"\nPRINT LPOS(2); LPOS(1)\n' \
  >"$scratch/lpt2.bas"
out=$("$basrun" --deterministic --lpt1 "$scratch/lpt2-one.prn" --lpt2 "$scratch/lpt2.prn" "$scratch/lpt2.bas") ||
  fail "PRINT # on LPT2 exits with $?"
[ "$out" = "$(printf ' 1  1 \r')" ] || fail "LPOS after PRINT # on LPT2 and LPRINT: '$out'"
[ "$(od -An -c "$scratch/lpt2.prn" | tr -s ' ')" = "$(printf 'two 2 \r\n"w",3\r\n' | od -An -c | tr -s ' ')" ] ||
  fail "PRINT # and WRITE # on LPT2 printed '$(od -An -c "$scratch/lpt2.prn")'"
[ "$(cat "$scratch/lpt2-one.prn")" = "$(printf 'one\r')" ] || fail "LPRINT beside LPT2 printed '$(cat "$scratch/lpt2-one.prn")'"
# The printer's own troubles reach a BASIC program as DOS's critical errors on the printer: a
# file the host cannot write is a write fault (25), nothing attached does not answer (24).
printf 'ON ERROR GOTO 100\nLPRINT "x"\nEND\n100 PRINT ERR; ERDEV; ERDEV$: RESUME NEXT\n' >"$scratch/fault.bas"
out=$("$basrun" --deterministic --lpt1 "$scratch/no/such/folder.prn" "$scratch/fault.bas") || fail "LPRINT to a fault: $?"
[ "$out" = "$(printf ' 25 -32758 LPT1    \r')" ] || fail "LPRINT to a printer that cannot print: '$out'"
out=$("$basrun" --deterministic --lpt1 '' "$scratch/fault.bas") || fail "LPRINT with nothing attached: $?"
[ "$out" = "$(printf ' 24 -32766 LPT1    \r')" ] || fail "LPRINT with nothing attached: '$out'"
# However the run ends, what was printed is in the file. At the end of piped input the
# typewriter asks for more for ever: the instruction limit ends it.
printf 'fg' | "$basrun" --deterministic --lpt1 "$scratch/limit.prn" --max-instructions 200000 "$typewriter" \
  >/dev/null 2>&1
code=$?
[ "$code" -eq 2 ] || fail "TYPEWRIT.EXE at the instruction limit exits with $code"
[ "$(cat "$scratch/limit.prn")" = "fg" ] || fail "at the instruction limit the printer holds '$(cat "$scratch/limit.prn")'"
# SIGTERM while it waits for more keys on a pipe that stays open.
mkfifo "$scratch/keys.fifo"
"$basrun" --deterministic --lpt1 "$scratch/term.prn" "$typewriter" <"$scratch/keys.fifo" >"$scratch/term.out" 2>&1 &
pid=$!
exec 3>"$scratch/keys.fifo"
printf 'hi' >&3
tries=0
while [ "$(cat "$scratch/term.out")" != "hi" ] && [ "$tries" -lt 600 ]; do sleep 0.05; tries=$((tries + 1)); done
kill -TERM "$pid"
wait "$pid" 2>/dev/null  # the shell would report the signal
code=$?
exec 3>&-
[ "$code" -eq 143 ] || fail "SIGTERM ends TYPEWRIT.EXE with $code"
[ "$(cat "$scratch/term.prn")" = "hi" ] || fail "after SIGTERM the printer holds '$(cat "$scratch/term.prn")'"

# COMMAND$ is the program's arguments in capitals, leading blanks dropped; blanks alone are "".
printf 'PRINT "["; COMMAND$; "]"\n' >"$scratch/tail.bas"
out=$("$basrun" --deterministic "$scratch/tail.bas" a b | tr -d '\r')
[ "$out" = "[A B]" ] || fail "COMMAND\$ of 'a b' is $out"
out=$("$basrun" --deterministic "$scratch/tail.bas" " " "" | tr -d '\r')
[ "$out" = "[]" ] || fail "COMMAND\$ of blanks is $out"
out=$("$basrun" --deterministic "$scratch/tail.bas" | tr -d '\r')
[ "$out" = "[]" ] || fail "COMMAND\$ without arguments is $out"

# The DOS environment is basrun's own, --env adds to it or replaces, --env-inherit brings the
# host's; a text without NAME= is refused.
printf 'FOR n = 1 TO 4: PRINT ENVIRON$(n); ";";: NEXT\n' >"$scratch/env.bas"
out=$(BASRUN_HOST_ONLY=1 "$basrun" --deterministic "$scratch/env.bas" | tr -d '\r')
[ "$out" = 'COMSPEC=C:\COMMAND.COM;PATH=C:\;;;' ] || fail "the default environment is $out"
out=$("$basrun" --deterministic --env X=1 --env PATH=D:\\ "$scratch/env.bas" | tr -d '\r')
[ "$out" = 'COMSPEC=C:\COMMAND.COM;PATH=D:\;X=1;;' ] || fail "--env X=1 --env PATH=D:\\ gives $out"
printf 'PRINT ENVIRON$("BASRUN_HOST_ONLY")\n' >"$scratch/inherit.bas"
out=$(BASRUN_HOST_ONLY=here "$basrun" --deterministic --env-inherit "$scratch/inherit.bas" | tr -d '\r')
[ "$out" = "here" ] || fail "--env-inherit reads '$out'"
for bad in X =1; do
  if "$basrun" --deterministic --env "$bad" "$scratch/env.bas" >/dev/null 2>"$scratch/env.err"; then
    fail "--env $bad is accepted"
  fi
  grep -q "not NAME=VALUE" "$scratch/env.err" || fail "--env $bad says: $(cat "$scratch/env.err")"
done

exit $status
