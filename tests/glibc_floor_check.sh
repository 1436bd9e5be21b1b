#!/usr/bin/env bash
# A Linux plug-in loads in every system from the oldest C library we
# support on: each symbol version it needs is a GLIBC_ one no newer than the
# floor (Debian 11, Raspberry Pi OS bullseye and Ubuntu 20.04 have 2.31; the
# plug-in asks for less). Read from the file's version needs with readelf;
# a version of any other library (libstdc++, libgcc_s) fails too.
# Usage: tests/glibc_floor_check.sh FILE [READELF]
set -euo pipefail
floor=2.17
file=$1
versions=$("${2:-readelf}" --wide --version-info "$file" |
  sed -n '/Version needs section/,$ s/^ *0x[0-9a-f]*: *Name: \([^ ]*\) .*/\1/p' | sort -u)
[ -n "$versions" ] || { echo "FAIL: $file: no symbol versions found (not a dynamic ELF file?)"; exit 1; }
bad=0
while read -r v; do
  case $v in
    GLIBC_[0-9]*)
      newest=$(printf '%s\n%s\n' "${v#GLIBC_}" "$floor" | sort -V | tail -n 1)
      [ "$newest" = "$floor" ] || { echo "FAIL: $file needs $v, newer than glibc $floor"; bad=1; } ;;
    *) echo "FAIL: $file needs $v: only glibc symbols, no newer than $floor"; bad=1 ;;
  esac
done <<<"$versions"
[ "$bad" -eq 0 ] || exit 1
echo "ok: $file needs $(paste -sd ' ' <<<"$versions") (glibc $floor at most)"
