#!/bin/sh
# What basrun and basc say and write about themselves: the help text, the default image name,
# the listing of --disassemble, the end at --max-instructions.
# Usage: command_line.sh BASRUN BASC
set -u
basrun="$1"; basc="$2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

help=$("$basrun" --help) || fail "basrun --help exits with $?"
usage_lines=$(printf '%s\n' "$help" | grep -ci 'usage')
[ "$usage_lines" -eq 1 ] || fail "basrun --help has $usage_lines usage lines"
for option in --alt400 --version --disassemble --max-instructions --clock-start --keys --keys-file --stdin-binary; do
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

# Two basrun processes on one folder: the record one of them LOCKs is refused to the other (70
# for its LOCK and its GET), the records beside it are not. The holder makes READY once it
# holds the lock and keeps it until a line arrives on its standard input, a FIFO.
# Pending: the DOS lock call (21h/5Ch) does not hold host byte-range locks yet, so every LOCK
# ends in 70 and this check is expected to fail; once host locks land it must pass, and
# host_locks=pending is to become host_locks=held (a pass while pending fails, to say so).
host_locks=pending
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
if [ "$held" = "$(printf 'holder LOCK 0 \ngo\nholder UNLOCK 0 ')" ] &&
  [ "$refused" = "$(printf 'LOCK 2 70 \nGET 2 70 \nLOCK 1 TO 3 70 \nLOCK 3 0 \nUNLOCK 3 0 \nGET 1 one 0 ')" ]; then
  [ "$host_locks" = held ] || fail "LOCK holds across processes now: set host_locks=held"
elif [ "$host_locks" = pending ]; then
  echo "XFAIL (expected to pass once the DOS lock call holds host locks): holder: $held; other: $refused"
else
  fail "a LOCKed record in one process: holder: $held; other: $refused"
fi

# Images the fuzzers found faults with: each must end as basrun ends a run, never by a signal.
# LONGRUN.EXE prints a string whose damaged length, added to the cursor's column, passes 65535.
"$basrun" --deterministic --display headless --max-instructions 1000000 \
  "$(dirname "$0")/images/LONGRUN.EXE" >/dev/null 2>"$scratch/err"
code=$?
[ "$code" -eq 2 ] || fail "LONGRUN.EXE ends with exit code $code: $(cat "$scratch/err")"

exit $status
