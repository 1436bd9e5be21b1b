#!/usr/bin/env bash
# Runs a Google Test program that must run and pass exactly COUNT tests: a
# filter that names a test no longer there would otherwise pass with fewer,
# or with none at all.
# Usage: tests/ran_tests.sh COUNT PROGRAM [ARGS...]
set -uo pipefail
count=$1
shift
log=$(mktemp "${TMPDIR:-/tmp}/rondel-ran-XXXXXX")
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || exit "$status"
ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$log" | tail -n 1)
[ "${ran:-0}" -eq "$count" ] || { echo "FAIL: ${ran:-0} tests ran, $count expected"; exit 1; }
