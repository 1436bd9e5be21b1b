#!/usr/bin/env bash
# Runs a Google Test program that must run and pass exactly COUNT tests: a
# filter that names a test no longer there would otherwise pass with fewer,
# or with none at all. The count comes from the program's own JSON report.
# Usage: tests/ran_tests.sh COUNT PROGRAM [ARGS...]
set -uo pipefail
count=$1
shift
report=$(mktemp "${TMPDIR:-/tmp}/rondel-ran-XXXXXX.json")
trap 'rm -f "$report"' EXIT
"$@" --gtest_output="json:$report"
status=$?
[ "$status" -eq 0 ] || exit "$status"
ran=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["tests"])' "$report")
[ "$ran" -eq "$count" ] || { echo "FAIL: $ran tests ran, $count expected"; exit 1; }
