#!/bin/sh
# What basrun and basc say and write about themselves: the help text, the default image name,
# the listing of --disassemble.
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
for option in --alt400 --version --disassemble --max-instructions --clock-start; do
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

exit $status
