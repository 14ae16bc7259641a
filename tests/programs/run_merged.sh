#!/bin/sh
# run_merged.sh BASRUN EXIT EXPECTED PROGRAM [OPTION...]
# Runs PROGRAM deterministically with the OPTIONs, standard input empty, standard output and
# standard error into one file as 2>&1 gives them, and compares the exit code with EXIT and that
# file with EXPECTED: what the program wrote and what basrun says, in the order they came.
basrun="$1"; expected_exit="$2"; expected="$3"; program="$4"
shift 4
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$program" "$work"/ || exit 1
cd "$work" || exit 1
"$basrun" --deterministic --drive "C=$work" "$@" "$(basename "$program")" >"$work/merged" 2>&1 </dev/null
status=$?
if [ "$status" -ne "$expected_exit" ]; then
  echo "exit code $status, expected $expected_exit"; cat "$work/merged"; exit 1
fi
if ! cmp -s "$work/merged" "$expected"; then
  echo "output differs:"; diff "$expected" "$work/merged" | head -20; exit 1
fi
echo "ok: exit $status, output as expected"
