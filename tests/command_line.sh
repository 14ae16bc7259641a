#!/bin/sh
# What basrun and basc say and write about themselves: the help text, the default image name.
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
for option in --alt400 --version --disassemble --max-instructions; do
  printf '%s\n' "$help" | grep -q -e "$option" || fail "basrun --help does not list $option"
done

printf 'PRINT 1\n' >"$scratch/prog.bas"
(cd "$scratch" && "$basc" prog.bas) || fail "basc prog.bas exits with $?"
[ -f "$scratch/PROG.EXE" ] || fail "basc prog.bas does not write PROG.EXE: $(ls "$scratch")"
[ ! -f "$scratch/prog.EXE" ] || fail "basc prog.bas writes prog.EXE"

exit $status
