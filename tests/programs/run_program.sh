#!/bin/sh
# run_program.sh BASRUN BASC EXIT EXPECTED PROGRAM [MODULE...]
# Runs PROGRAM deterministically, standard input empty, in the program's own folder (so that a
# diagnostic names the file as EXPECTED does), and compares the exit code with EXIT, standard
# output with EXPECTED.out and standard error with EXPECTED.err (empty when there is no such
# file). With BASC not empty, basc first compiles PROGRAM and the MODULEs into one image, which
# basrun then runs.
basrun="$1"; basc="$2"; expected_exit="$3"; expected="$4"; program="$5"
shift 5
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$(dirname "$program")" || exit 1
program="$(basename "$program")"
if [ -n "$basc" ]; then
  image="$work/$(echo "$program" | sed 's/\.[^.]*$//').EXE"
  "$basc" "$program" "$@" -o "$image" || { echo "basc failed"; exit 1; }
  program="$image"
fi
"$basrun" --deterministic "$program" >"$work/out" 2>"$work/err" </dev/null
status=$?
expected_errors="$expected.err"
if [ ! -f "$expected_errors" ]; then
  expected_errors="$work/no.err"
  : >"$expected_errors"
fi
if [ "$status" -ne "$expected_exit" ]; then
  echo "exit code $status, expected $expected_exit"; cat "$work/err"; exit 1
fi
if ! cmp -s "$work/out" "$expected.out"; then
  echo "output differs:"; od -c "$work/out" | head -20; exit 1
fi
if ! cmp -s "$work/err" "$expected_errors"; then
  echo "standard error differs:"; cat "$work/err"; exit 1
fi
echo "ok: exit $status, output as expected"
