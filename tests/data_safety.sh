#!/bin/sh
# Every way a program ends leaves its files holding what it wrote: END, SYSTEM, an untrapped
# error, a fatal error, Ctrl-Break, the instruction limit, SIGINT and SIGTERM. Each program
# writes three lines to OUT.TXT, fewer bytes than one buffer holds, so nothing reaches the file
# unless its end flushes it, and then ends its own way.
# Usage: data_safety.sh BASRUN
set -u
basrun="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }
expected=$(printf 'one\r\ntwo\r\nthree\r\n')
writes='OPEN "out.txt" FOR OUTPUT AS #1\nPRINT #1, "one"\nPRINT #1, "two"\nPRINT #1, "three"\n'

# check NAME: OUT.TXT of the case's folder holds the three lines, and no more.
check() {
  got=$(cat "$scratch/$1/OUT.TXT" 2>/dev/null)
  [ "$got" = "$expected" ] || fail "$1: OUT.TXT holds '$(od -c "$scratch/$1/OUT.TXT" 2>&1 | head -3)'"
}

# run NAME ENDING [BASRUN OPTIONS...]: the program of the three lines and ENDING, in a folder of
# its own that is drive C:.
run() {
  name="$1"; ending="$2"; shift 2
  mkdir "$scratch/$name"
  printf "$writes%b\n" "$ending" >"$scratch/$name/PROG.BAS"
  (cd "$scratch/$name" && "$basrun" --deterministic --drive "C=$scratch/$name" "$@" PROG.BAS \
    >"$scratch/$name.out" 2>"$scratch/$name.err" </dev/null)
  echo $?
}

[ "$(run end 'END')" -eq 0 ] || fail "END"
check end
[ "$(run system 'SYSTEM')" -eq 0 ] || fail "SYSTEM"
check system
[ "$(run main_end 'x = 1')" -eq 0 ] || fail "the end of the main module"
check main_end
[ "$(run untrapped 'ERROR 5')" -eq 0 ] || fail "an untrapped error"
grep -q 'Illegal function call' "$scratch/untrapped.out" || fail "untrapped: $(cat "$scratch/untrapped.out")"
check untrapped
# A damaged back-pointer: the compaction FRE runs finds string space corrupt, which is fatal.
[ "$(run fatal 'a$ = STRING$(9, "x")\nPOKE SADD(a$) - 2, 1\nPRINT FRE("")')" -eq 0 ] || fail "a fatal error"
grep -q 'String space corrupt' "$scratch/fatal.out" || fail "fatal: $(cat "$scratch/fatal.out")"
check fatal
# Ctrl-Break is seen where the program waits for a key.
printf 'ab{Ctrl+Break}' >"$scratch/break.key"
[ "$(run break 'LINE INPUT a$' --keys-file "$scratch/break.key")" -eq 0 ] || fail "Ctrl-Break"
check break
[ "$(run limit 'DO\nLOOP' --max-instructions 100000)" -eq 2 ] || fail "the instruction limit"
grep -q 'instruction limit reached' "$scratch/limit.err" || fail "limit: $(cat "$scratch/limit.err")"
check limit

# A signal: the program says it is ready once its lines are written, then loops until the
# signal comes. The wait for "ready" is bounded, and the check is on the file, not on time.
for signal in INT TERM; do
  name="signal_$signal"
  mkdir "$scratch/$name"
  printf "${writes}PRINT \"ready\"\nDO\nLOOP\n" >"$scratch/$name/PROG.BAS"
  (cd "$scratch/$name" && exec "$basrun" --drive "C=$scratch/$name" PROG.BAS >"$scratch/$name.out" 2>&1 </dev/null) &
  pid=$!
  tries=0
  while ! grep -q ready "$scratch/$name.out" 2>/dev/null && [ "$tries" -lt 200 ]; do
    sleep 0.05; tries=$((tries + 1))
  done
  kill -s "$signal" "$pid"
  wait "$pid"
  code=$?
  [ "$code" -ne 0 ] || fail "SIG$signal: the run ended with exit code 0"
  check "$name"
done

[ "$status" -eq 0 ] && echo "ok: every ending keeps the file's lines"
exit "$status"
