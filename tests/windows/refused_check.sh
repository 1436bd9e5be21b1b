#!/usr/bin/env bash
# A Pd of the other float size refuses the plug-in's class: given the Pd64
# plug-in as rondel~.dll, a Pd with 32-bit floats (RONDEL_PD) says so itself,
# and the plug-in adds nothing: no banner, no other line of its own, and the
# host runs on to its end.
# Usage: tests/windows/refused_check.sh PD64_PLUGIN BUILD_DIR
set -euo pipefail
plugin=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
source "$src/scripts/lib.sh"
source "$(cd "$2" && pwd)/messages.sh"
tmp=$(mktemp -d /tmp/rondel-refused-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/rondel~"
cp "$plugin" "$tmp/rondel~/rondel~.dll"
printf '#N canvas 0 0 300 200 12;\n#X obj 10 10 rondel~ 4;\n' >"$tmp/uses-it.pd"
status=0
( cd "$tmp" && RONDEL_PD="timeout 120 $RONDEL_PD" pd_batch -path "$tmp/rondel~" -open uses-it.pd -send "pd quit" ) \
  >"$tmp/log" 2>&1 || status=$?
fail() { echo "FAIL: $1:"; cat "$tmp/log"; exit 1; }
[ "$status" -eq 0 ] || fail "the host ended with status $status"
grep -q "refusing to load 64bit-float object 'rondel~' into 32bit-float Pd" "$tmp/log" || fail "no refusal from the host"
! grep -q -F "$RONDEL_BANNER" "$tmp/log" || fail "the banner after the refusal"
! grep -q "^rondel~" "$tmp/log" || fail "a line of the plug-in's own after the refusal"
echo "ok: refused by the host alone, nothing more from the plug-in"
