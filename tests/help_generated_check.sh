#!/usr/bin/env bash
# The committed help, meta and example patches are what help/make_help.py writes: an
# edit of one without the other would ship a help that the generator no
# longer makes.
# Usage: tests/help_generated_check.sh
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d /tmp/rondel-help-check-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
python3 "$src/help/make_help.py" "$tmp"
for f in $(cd "$tmp" && ls); do
  diff -u "$src/help/$f" "$tmp/$f" ||
    { echo "FAIL: help/$f is not what help/make_help.py writes: run it and commit the result"; exit 1; }
done
echo "ok: the help, meta and example patches are what help/make_help.py writes"
