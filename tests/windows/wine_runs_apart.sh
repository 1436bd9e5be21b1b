#!/usr/bin/env bash
# Two Wine runs at once, each from a folder of its own under /var/tmp, must
# each read their own file. For the 32-bit Wine (scripts/wine32.sh), which
# mounts of a system top folder such as /var only the folders a run names,
# a Wine server shared between the runs would open the second run's file in
# the first run's mounts and not find it. The first run stays up, an
# interactive cmd fed through a fifo, while the second one runs.
# Usage: tests/windows/wine_runs_apart.sh WINE...   (the command that runs a Windows program, with absolute paths)
set -euo pipefail
wine=("$@")
trap "" PIPE  # (the first run may be gone: writes to its fifo must not end this one)
a=$(mktemp -d /var/tmp/rondel-wine-a-XXXXXX)
b=$(mktemp -d /var/tmp/rondel-wine-b-XXXXXX)
pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -z "$pid" ] || wait "$pid" 2>/dev/null || true
  rm -rf "$a" "$b"
}
trap cleanup EXIT
echo "the first folder's file" >"$a/own.txt"
echo "the second folder's file" >"$b/own.txt"
mkfifo "$a/commands"

(cd "$a" && exec "${wine[@]}" cmd.exe <commands >out.txt 2>&1) &
pid=$!
exec 3>"$a/commands"
echo "type own.txt" >&3 || true
for ((i = 0; i < 1200; i++)); do
  grep -q "the first folder's file" "$a/out.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done

status=0
(cd "$b" && "${wine[@]}" cmd.exe /c type own.txt) >"$b/out.txt" 2>&1 || status=$?
echo "type own.txt" >&3 || true
echo exit >&3 || true
exec 3>&-
wait "$pid" || true
pid=""

failed=0
for run in a b; do
  folder=${!run} first=first
  [ "$run" = b ] && first=second
  if grep -q "the $first folder's file" "$folder/out.txt"; then
    echo "ok: the $first run read its own file ($folder)"
  else
    echo "FAIL: the $first run did not read $folder/own.txt; it printed:"
    tr -d '\r' <"$folder/out.txt" | sed 's/^/  /'
    failed=1
  fi
done
[ "$status" -eq 0 ] || { echo "FAIL: the second run exited with $status"; failed=1; }
exit $failed
