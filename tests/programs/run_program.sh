#!/bin/sh
# run_program.sh BASRUN BASC EXIT EXPECTED PROGRAM [MODULE...]
# Runs PROGRAM deterministically, standard input empty or the file PROGRAM_STDIN names, the key
# script file PROGRAM_KEYS names typed when it is set, the further basrun options of
# PROGRAM_OPTIONS, and
# compares the exit code with EXIT,
# standard output with EXPECTED.out and standard error with EXPECTED.err (empty when there is no
# such file). With PROGRAM_SCREEN set the headless display is the console, and the screen's text
# at exit is compared with EXPECTED.screen. With PROGRAM_PRINTER set, LPT1 prints into a file of
# its own, which must then hold the bytes of the file PROGRAM_PRINTER names (a program that
# printed nothing leaves none). With BASC not empty, basc first compiles PROGRAM and the MODULEs into one image,
# which basrun then runs.
# The files of the program's folder are copied to a scratch folder that is drive C: and the
# current folder, so that a diagnostic names the file as EXPECTED does and the program is always
# C:\NAME.EXE: the environment, and so every load address, is the same from any checkout.
# PROGRAM_FOLDER names a folder copied whole into drive C: under its own name; PROGRAM_DRIVE,
# as LETTER=FOLDER, a folder whose copy is attached as drive LETTER:.
basrun="$1"; basc="$2"; expected_exit="$3"; expected="$4"; program="$5"
shift 5
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
drive="$work/c"
mkdir "$drive"
for file in "$(dirname "$program")"/*; do
  if [ -f "$file" ]; then cp "$file" "$drive"/ || exit 1; fi
done
if [ -n "$PROGRAM_FOLDER" ]; then cp -R "$PROGRAM_FOLDER" "$drive"/ || exit 1; fi
second_drive=""
if [ -n "$PROGRAM_DRIVE" ]; then
  letter="${PROGRAM_DRIVE%%=*}"
  cp -R "${PROGRAM_DRIVE#*=}" "$work/$letter" || exit 1
  second_drive="$letter=$work/$letter"
fi
cd "$drive" || exit 1
program="$(basename "$program")"
if [ -n "$basc" ]; then
  image="$(echo "$program" | sed 's/\.[^.]*$//').EXE"
  "$basc" "$program" "$@" -o "$image" || { echo "basc failed"; exit 1; }
  program="$image"
fi
set --
if [ -n "$second_drive" ]; then set -- --drive "$second_drive"; fi
if [ -n "$PROGRAM_KEYS" ]; then set -- "$@" --keys-file "$PROGRAM_KEYS"; fi
if [ -n "$PROGRAM_SCREEN" ]; then set -- "$@" --display headless --screen-text "$work/screen"; fi
if [ -n "$PROGRAM_PRINTER" ]; then set -- "$@" --lpt1 "$work/printed"; fi
# shellcheck disable=SC2086 # the options are words
"$basrun" --deterministic --drive "C=$drive" "$@" $PROGRAM_OPTIONS "$program" >"$work/out" 2>"$work/err" <"${PROGRAM_STDIN:-/dev/null}"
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
if [ -n "$PROGRAM_SCREEN" ] && ! cmp -s "$work/screen" "$expected.screen"; then
  echo "screen differs:"; diff "$expected.screen" "$work/screen"; exit 1
fi
if [ -n "$PROGRAM_PRINTER" ]; then
  [ -f "$work/printed" ] || : >"$work/printed"
  if ! cmp -s "$work/printed" "$PROGRAM_PRINTER"; then
    echo "printer output differs:"; od -c "$work/printed" | head -40; exit 1
  fi
fi
echo "ok: exit $status, output as expected"
