#!/usr/bin/env bash
# The perform routines run once per block on the audio path: none of them may
# call anything (no library call, no outlined helper, no jump to a PLT entry).
# Read with the target's objdump: `call` on x86; `bl`, `blx`, `blr` and plain
# branches to PLT entries on ARM; in Mach-O files (read with llvm-objdump,
# one slice at a time) also any jump into the stubs of imported functions.
# The one call allowed is 32-bit x86's position-independent-code thunk,
# which only reads its own return address.
# Usage: tests/perform_calls_check.sh PLUGIN [OBJDUMP=objdump]
set -euo pipefail
plugin=$1
objdump=${2:-objdump}
# The Mach-O stubs section, as first and last address in decimal (none in ELF files).
read -r stubs_lo stubs_end < <("$objdump" -h "$plugin" |
  awk '$2 == "__stubs" { print $4, $3 }' | { read -r vma size && echo $((0x$vma)) $((0x$vma + 0x$size)) || echo -1 -1; })
report=$("$objdump" -d --no-show-raw-insn -C "$plugin" | awk -F '\t' -v lo="$stubs_lo" -v end="$stubs_end" '
  function done_routine() { if (name ~ /rondel_perform(_steer)?</) print name " " n }
  function hex(s,   i, v) { v = 0; for (i = 3; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
  /^[0-9a-f]+ </ { done_routine(); name = $0; n = 0; next }
  NF >= 2 {
    insn = $2  # llvm-objdump puts a tab between the mnemonic and its operands
    for (i = 3; i <= NF; i++) insn = insn " " $i
    split(insn, w, " ")
    op = w[1]
    rest = substr(insn, length(op) + 1)
    if (rest ~ /__x86\.get_pc_thunk\./) next
    if (name !~ /rondel_perform(_steer)?</) next
    if (op ~ /^call/ || op ~ /^(bl|blx|blr)(\.[a-z]+)?$/ || op ~ /^(blx?|blr)[a-z][a-z]$/) { n++; print "  " $0 > "/dev/stderr"; next }
    if (rest ~ /@plt>/) { n++; print "  " $0 > "/dev/stderr"; next }
    # a jump into the stubs (a tail call); not an address formed for data (adrp on ARM)
    if (lo >= 0 && op ~ /^(j[a-z]*|b|b\.[a-z]+|cbn?z|tbn?z|br)$/ && match(rest, /0x[0-9a-f]+/)) {
      t = hex(substr(rest, RSTART, RLENGTH))
      if (t >= lo && t < end) { n++; print "  " $0 > "/dev/stderr" }
    }
  }
  END { done_routine() }' 2>"${TMPDIR:-/tmp}/perform-calls.$$")
calls=$(cat "${TMPDIR:-/tmp}/perform-calls.$$"); rm -f "${TMPDIR:-/tmp}/perform-calls.$$"
routines=$(grep -c . <<<"$report" || true)
# Every vector path the plug-in carries has one routine of each kind (moved
# by messages, steered by signals) for each N from 2 up, and all reach the
# same highest N.
paths=$(sed -n 's/.*\(rondel_perform[a-z_]*\)<\([0-9]*\), *\(.*[^ ]\) *>(.*/\1:\3 \2/p' <<<"$report" | sort -k1,1 -k2,2n |
  awk '{ if ($1 != path) { if (path != "") print path, top, ok; path = $1; top = 1; ok = 1 }
         if ($2 != top + 1) ok = 0; top = $2 }
       END { if (path != "") print path, top, ok }')
[ -n "$paths" ] && [ "$(awk '{ print $2 }' <<<"$paths" | sort -u | wc -l)" -eq 1 ] && ! awk '$3 != 1' <<<"$paths" | grep -q . ||
  { echo "FAIL: the perform routines in $plugin do not cover N = 2 … the same highest N on every path:";
    echo "${paths:-none found}"; echo "$report"; exit 1; }
if awk '$NF != 0' <<<"$report" | grep -q .; then
  echo "FAIL: perform routines that call:"; awk '$NF != 0' <<<"$report"; echo "$calls"; exit 1
fi
echo "ok: $routines perform routines in $(basename "$plugin"), none makes a call"
