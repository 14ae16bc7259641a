#!/bin/sh
# run_module_alone.sh BASRUN: the banner on standard output, exit code 1.
output="$("$1" --runtime-module </dev/null)"
status=$?
[ "$status" -eq 1 ] || { echo "exit code $status, expected 1"; exit 1; }
printf '%s' "$output" | grep -q 'basrun run-time module' || { echo "no banner: $output"; exit 1; }
echo "ok: banner shown, exit 1"
