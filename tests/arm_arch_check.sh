#!/usr/bin/env bash
# The 32-bit ARM plug-in runs on every Raspberry Pi: an ARMv6 file with VFPv2
# and hard-float calls, needing neither NEON nor Thumb-2 (the ARM1176 of the
# Pi 1 and Zero has neither), as its build attributes say.
# Usage: tests/arm_arch_check.sh FILE [READELF]
set -euo pipefail
file=$1
attrs=$("${2:-readelf}" -A "$file")
want() {
  grep -q -x -E "  $1" <<<"$attrs" || { echo "FAIL: $file: no '$1' among its attributes:"; echo "$attrs"; exit 1; }
}
want "Tag_CPU_arch: v6"
want "Tag_FP_arch: VFPv2"
want "Tag_ABI_VFP_args: VFP registers"
want "Tag_THUMB_ISA_use: (Thumb-1|No)"
! grep -q "Tag_Advanced_SIMD_arch" <<<"$attrs" || { echo "FAIL: $file uses NEON:"; echo "$attrs"; exit 1; }
echo "ok: $file is ARMv6, VFPv2, hard float, no NEON, no Thumb-2"
