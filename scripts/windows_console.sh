#!/usr/bin/env bash
# Runs a Windows console program under Wine (COMMAND, e.g. wine64 pd.com …)
# and passes its output on as a Linux program's: stdout to stdout, stderr to
# stderr, with "\r\n" line ends made "\n". Wine writes to files at once,
# while to a pipe every write waits on Wine's server: the output is kept in
# files until the program ends, then passed on. Exits with its status.
# Usage: scripts/windows_console.sh COMMAND [ARG ...]
set -uo pipefail
out=$(mktemp /tmp/rondel-console-XXXXXX)
err=$(mktemp /tmp/rondel-console-XXXXXX)
trap 'rm -f "$out" "$err"' EXIT
"$@" >"$out" 2>"$err"
status=$?
sed 's/\r$//' "$out"
sed 's/\r$//' "$err" >&2
exit $status
