#!/usr/bin/env bash
# The deken package as a user installs it, made from every plug-in built so
# far, unpacked and put on the path of RONDEL_PD: it holds FILE, the row's
# plug-in; the help patch and a patch of its own open with a clean console
# and the banner once; and [rondel~ 4] gives the gain law's 1 on its second
# output at position 0.25. Prints the file names that Pd tries, in its
# order, up to the one it loads.
# Usage: tests/package_opens.sh BUILD_DIR FILE   (the build whose plug-in is tested)
set -euo pipefail
build=$(cd "$1" && pwd)
file=$2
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
mkdir "$tmp/installed"
( cd "$tmp/installed" && cmake -E tar xf "$dek" )
[ -f "$tmp/installed/rondel~/$file" ] || { echo "FAIL: $(basename "$dek") holds no $file:"; ls "$tmp/installed/rondel~"; exit 1; }
echo "ok: $(basename "$dek") holds $file"

mkdir "$tmp/user"
cat >"$tmp/user/uses-it.pd" <<'PATCH'
#N canvas 0 0 400 300 12;
#X obj 10 10 loadbang;
#X msg 10 40 \; pd dsp 1;
#X obj 10 70 sig~ 1;
#X msg 120 70 line 0 \, val 0.25;
#X obj 10 110 rondel~ 4;
#X obj 10 150 snapshot~;
#X obj 120 10 delay 10;
#X obj 10 190 print second;
#X msg 120 220 \; pd quit;
#X connect 0 0 1 0;
#X connect 0 0 3 0;
#X connect 0 0 6 0;
#X connect 2 0 4 0;
#X connect 3 0 4 0;
#X connect 4 1 5 0;
#X connect 6 0 5 0;
#X connect 5 0 7 0;
#X connect 6 0 8 0;
PATCH
status=0
for patch in "$tmp/installed/rondel~/rondel~-help.pd" "$tmp/user/uses-it.pd"; do
  log=$tmp/$(basename "$patch").log
  quit=(-send "pd quit")  # the patch of its own quits by itself, once it has heard the output
  [ "$patch" = "$tmp/user/uses-it.pd" ] && quit=()
  ( cd "$(dirname "$patch")" && RONDEL_PD="timeout 120 ${RONDEL_PD:-pd}" pd_batch -verbose -path "$tmp/installed" \
      -open "$(basename "$patch")" "${quit[@]}" ) >"$log" 2>&1 || status=1
  # (Pd for Windows under Wine names the machine's folders from drive Z:)
  grep "tried .*rondel~[./][^ ]* and" "$log" | grep -v '\.pd and\|\.pat and' | sed 's/^verbose([0-9]*): //' |
    sed "s|Z:||; s|$tmp/||" || true
  if ! console_clean "$log" || [ "$(grep -c -x -F "$RONDEL_BANNER" "$log")" -ne 1 ]; then
    echo "FAIL: $(basename "$patch"): not clean, or not the banner once:"; cat "$log"; status=1
  else
    echo "ok: $(basename "$patch") opens with a clean console"
  fi
done
if grep -q -x "second: 1" "$tmp/uses-it.pd.log"; then
  echo "ok: [rondel~ 4] at 0.25 gives 1 on its second output"
else
  echo "FAIL: [rondel~ 4] at 0.25:"; cat "$tmp/uses-it.pd.log"; status=1
fi
exit $status
