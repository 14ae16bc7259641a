#!/bin/sh
# run_program.sh BASRUN PROGRAM EXPECTED_EXIT EXPECTED_OUTPUT_FILE
# Runs PROGRAM deterministically with standard output redirected and compares both; basrun
# itself has nothing to say on standard error.
basrun="$1"; program="$2"; expected_exit="$3"; expected_output="$4"
actual="$(mktemp)"; errors="$(mktemp)"
trap 'rm -f "$actual" "$errors"' EXIT
"$basrun" --deterministic "$program" >"$actual" 2>"$errors" </dev/null
status=$?
if [ "$status" -ne "$expected_exit" ]; then
  echo "exit code $status, expected $expected_exit"; cat "$errors"; exit 1
fi
if [ -s "$errors" ]; then
  echo "standard error:"; cat "$errors"; exit 1
fi
if ! cmp -s "$actual" "$expected_output"; then
  echo "output differs:"; od -c "$actual" | head -20; exit 1
fi
echo "ok: exit $status, output as expected"
