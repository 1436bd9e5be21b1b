#!/usr/bin/env bash
# Two Wine runs at once, each from a folder of its own, must each read their
# own file: two folders under /var/tmp, and one under $HOME with one under
# the current folder. The 32-bit Wine (scripts/wine32.sh) mounts of the
# chroot's system folders such as /var only the folders a run names, so a
# Wine server shared between such runs would open the second run's file in
# the first run's mounts and not find it; the top folders it mounts whole
# ($HOME's /root, /work…) every run shares. The first run stays up, an
# interactive cmd fed through a fifo, while the second one runs.
# Usage: tests/windows/wine_runs_apart.sh WINE...   (the command that runs a Windows program, with absolute paths)
set -euo pipefail
wine=("$@")
trap "" PIPE  # (the first run may be gone: writes to its fifo must not end this one)
made=()
pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -z "$pid" ] || wait "$pid" 2>/dev/null || true
  [ ${#made[@]} -eq 0 ] || rm -rf "${made[@]}"
}
trap cleanup EXIT

failed=0
# apart FIRST_BASE SECOND_BASE: the two runs, each in a new folder under its base
apart() {
  local a b status=0 i
  a=$(mktemp -d "$1/rondel-wine-XXXXXX")
  b=$(mktemp -d "$2/rondel-wine-XXXXXX")
  made+=("$a" "$b")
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
  (cd "$b" && "${wine[@]}" cmd.exe /c type own.txt) >"$b/out.txt" 2>&1 || status=$?
  echo exit >&3 || true
  exec 3>&-
  wait "$pid" || true
  pid=""
  for run in first second; do
    local folder=$a
    [ "$run" = second ] && folder=$b
    if grep -q "the $run folder's file" "$folder/out.txt"; then
      echo "ok: the $run run read its own file ($folder)"
    else
      echo "FAIL: the $run run did not read $folder/own.txt; it printed:"
      tr -d '\r' <"$folder/out.txt" | sed 's/^/  /'
      failed=1
    fi
  done
  [ "$status" -eq 0 ] || { echo "FAIL: the second run exited with $status"; failed=1; }
}
apart /var/tmp /var/tmp
apart "$HOME" "$PWD"
exit $failed
