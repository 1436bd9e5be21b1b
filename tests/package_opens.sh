#!/usr/bin/env bash
# The deken package, made from every plug-in built so far, unpacked and
# opened in RONDEL_PD as a user's Pd opens it: the help patch and a patch
# with [rondel~ 8], each with a clean console and the banner once. Prints
# the file names that Pd tries, in its order, up to the one it loads.
# Usage: tests/package_opens.sh BUILD_DIR   (the build whose plug-in is tested)
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
source "$src/scripts/lib.sh"
# shellcheck source=/dev/null # written by CMake
source "$build/messages.sh"
tmp=$(mktemp -d /tmp/rondel-package-opens-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
# This machine's build stands first in the package where it is there.
main=$src/build
[ -f "$main/messages.sh" ] || main=$build
dek=$(RONDEL_BUILD_DIR=$main bash "$src/scripts/package.sh" "$tmp/out")
mkdir "$tmp/unpacked"
( cd "$tmp/unpacked" && cmake -E tar xf "$dek" )
printf '#N canvas 0 0 300 200 12;\n#X obj 10 10 rondel~ 8;\n#X obj 10 60 dac~;\n#X connect 0 7 1 0;\n' >"$tmp/unpacked/uses-it.pd"
status=0
for patch in "$tmp/unpacked/rondel~/rondel~-help.pd" "$tmp/unpacked/uses-it.pd"; do
  ( cd "$(dirname "$patch")" && RONDEL_PD="timeout 120 ${RONDEL_PD:-pd}" pd_batch -verbose -path "$tmp/unpacked" \
      -open "$(basename "$patch")" -send "pd quit" ) >"$tmp/log" 2>&1 || status=1
  grep "tried .*rondel~[./][^ ]* and" "$tmp/log" | grep -v '\.pd and\|\.pat and' | sed 's/^verbose([0-9]*): //' |
    sed "s|$tmp/unpacked/||" || true
  if ! console_clean "$tmp/log" || [ "$(grep -c -x -F "$RONDEL_BANNER" "$tmp/log")" -ne 1 ]; then
    status=1
    echo "FAIL: $(basename "$patch") from the package:"
    grep -v "^tried\|^verbose" "$tmp/log" | tail -20
  fi
done
[ "$status" -eq 0 ] && echo "ok: $(basename "$dek") opens in $RONDEL_PD"
exit "$status"
