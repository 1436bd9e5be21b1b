#!/usr/bin/env bash
# The file built for AVX2 must give the rest of the plug-in nothing but its
# table of perform routines: a weak or global copy of any shared inline
# function there could be the one the linker keeps for every caller, and run
# AVX2 code on a CPU without it. Read with nm, or for a Mach-O object (one
# slice, where names start with an underscore) with llvm-nm.
# Usage: tests/avx2_object_check.sh OBJECT [NM=nm]
set -euo pipefail
# (AddressSanitizer's own bookkeeping symbols aside, and on i386 the
# compiler's position thunks, `mov (%esp), reg; ret` in every object alike,
# which hold no AVX2 instruction whichever copy the linker keeps)
shared=$("${2:-nm}" --defined-only "$1" |
  awk '$2 ~ /^[A-Zuvw]$/ && $3 !~ /^_?__(odr_)?asan/ && $3 !~ /^__x86\.get_pc_thunk\.[a-z]+$/ { print $2, $3 }')
case $shared in
  "D rondel_performers_avx2"|"S _rondel_performers_avx2") ;;
  *) echo "FAIL: $1 defines for others:"; echo "$shared"; exit 1 ;;
esac
echo "ok: $1 shares only rondel_performers_avx2"
