#!/usr/bin/env bash
# A macOS cross build leaves the temporary folder as it found it: clang's
# driver, given both slices at once, leaves an empty folder per slice there
# unless the toolchain sends it elsewhere. A small plug-in
# (tests/macos_tmp/) is configured and built with cmake/macos-universal.cmake
# and TMPDIR an empty folder of its own, which must stay empty.
# Usage: tests/macos_tmp_check.sh
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d /tmp/rondel-macos-tmp-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/tmp"
{
  TMPDIR=$tmp/tmp cmake --no-warn-unused-cli -S "$src/tests/macos_tmp" -B "$tmp/build" \
    -DCMAKE_TOOLCHAIN_FILE="$src/cmake/macos-universal.cmake" &&
    TMPDIR=$tmp/tmp cmake --build "$tmp/build"
} >"$tmp/build.log" 2>&1 || { echo "FAIL: the build failed:"; cat "$tmp/build.log"; exit 1; }
left=$(ls -A "$tmp/tmp")
[ -z "$left" ] || { echo "FAIL: the build left in TMPDIR:"; echo "$left"; exit 1; }
archs=$(llvm-lipo-14 -archs "$tmp/build/libprobe.so" | xargs)
[ "$(wc -w <<<"$archs")" -eq 2 ] || { echo "FAIL: the plug-in has the slices '$archs', not two"; exit 1; }
echo "ok: a macOS build of both slices ($archs) left nothing in TMPDIR"
