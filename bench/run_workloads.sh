#!/bin/sh
# Times the BASIC workloads as whole programs: each is compiled by basc once, then run by basrun
# (deterministic clock, output to a file) several times; the best wall time is reported.
#   bench/run_workloads.sh [BUILD_DIR] [RUNS]
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-3}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cmake --build "$build" --target basrun basc >/dev/null
for source in "$root"/bench/workloads/*.BAS; do
    name="$(basename "$source" .BAS)"
    "$build/basc" "$source" -o "$scratch/$name.EXE"
    best=""
    for _ in $(seq "$runs"); do
        start=$(date +%s.%N)
        "$build/basrun" --deterministic "$scratch/$name.EXE" >"$scratch/$name.out" </dev/null
        end=$(date +%s.%N)
        elapsed=$(awk "BEGIN { print $end - $start }")
        if [ -z "$best" ] || awk "BEGIN { exit !($elapsed < $best) }"; then best=$elapsed; fi
    done
    printf '%-10s %8.3f s   %s\n' "$name" "$best" "$(tr -d '\r' <"$scratch/$name.out" | head -1)"
done
