#!/usr/bin/env bash
# Prints the command that starts Debian's Pd of one host brought up by
# scripts/hosts.sh, for RONDEL_PD or by hand, e.g.
#   $(bash scripts/pd_command.sh arm64) -nogui -path build-arm64/rondel~ -open patch.pd
# Hosts: amd64 (this machine's own pd, 0.53), amd64-0.55, amd64-0.57,
# amd64-pd64, arm64, armhf, i386 (0.53), arm64-0.57, armhf-0.57, and
# bullseye's 0.51 with glibc 2.31: amd64-0.51, i386-0.51, arm64-0.51,
# armhf-0.51; and Pd 0.53.1 built for Windows by scripts/pd_windows.sh, run
# under Wine: windows-amd64, windows-i386 (wine32 of the i386 chroot, through
# scripts/wine32.sh) and windows-pd64 (64-bit floats); libpd 0.57 (forky,
# multi-instance) through the project's own pd on libpd (BUILD/tests/libpd/pd_libpd,
# built where a libpd row is): amd64-libpd of build/, amd64-libpd64 of
# build-pd64/. A root or a Windows Pd not yet there is made first
# (scripts/hosts.sh, scripts/pd_windows.sh, one at a time). The unpacked
# Debian roots hold no package scripts' work: each Pd runs through its
# root's own loader and libraries, under qemu-user where the CPU is foreign,
# and without real-time priority (-nrt): as root Pd would start its
# watchdog, a program of the root's that this machine cannot start by itself.
# Usage: scripts/pd_command.sh HOST [DIR=build-hosts]
set -euo pipefail
host=$1
dir=$(cd "$(dirname "$0")/.." && pwd)/build-hosts
[ -n "${2:-}" ] && dir=$(cd "$2" && pwd)

# ensure_root ROOT: ROOT brought up, by one caller at a time
ensure_root() {
  [ -f "$dir/$1.ready" ] && return 0
  mkdir -p "$dir"
  flock "$dir/.bring-up.lock" bash "$(dirname "$0")/hosts.sh" "$dir" "$1" >&2
}

# through_loader ROOT TRIPLE LOADER PROGRAM: the root's ld.so with the root's libraries
through_loader() {
  local root=$dir/$1
  ensure_root "$1"
  [ -x "$root/usr/lib/puredata/bin/$4" ] || { echo "pd_command: $root not brought up (scripts/hosts.sh)" >&2; exit 1; }
  echo "$root/$3 --library-path $root/lib/$2:$root/usr/lib/$2 $root/usr/lib/puredata/bin/$4 -nrt"
}
# under_qemu ROOT QEMU: the foreign pd, its libraries looked up in the root first
under_qemu() {
  local root=$dir/$1
  ensure_root "$1"
  [ -x "$root/usr/lib/puredata/bin/pd" ] || { echo "pd_command: $root not brought up (scripts/hosts.sh)" >&2; exit 1; }
  echo "$2 -L $root $root/usr/lib/puredata/bin/pd -nrt"
}

# under_wine BUILD: pd.com of a Windows Pd of scripts/pd_windows.sh, its
# console passed on as a Linux program's (scripts/windows_console.sh).
under_wine() {
  local root=$dir/pd-0.53.1-windows-$1 scripts
  scripts=$(cd "$(dirname "$0")" && pwd)
  if [ ! -f "$root/bin/pd.com" ]; then
    mkdir -p "$dir"
    flock "$dir/.bring-up.lock" bash "$scripts/pd_windows.sh" "$dir" "$1" >&2
  fi
  [ -f "$root/bin/pd.com" ] || { echo "pd_command: $root not built (scripts/pd_windows.sh)" >&2; exit 1; }
  if [ "$1" = i386 ]; then
    ensure_root wine-i386
    echo "bash $scripts/windows_console.sh bash $scripts/wine32.sh $dir/wine-i386 $root/bin/pd.com"
  else
    local wine=/usr/lib/wine/wine64
    [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
    echo "bash $scripts/windows_console.sh env WINEDEBUG=-all $wine $root/bin/pd.com"
  fi
}

# through_libpd BUILD: the project's pd on libpd of that build folder, with the root's loader
through_libpd() {
  local root=$dir/forky-libpd triple=x86_64-linux-gnu program
  program=$(cd "$(dirname "$0")/.." && pwd)/$1/tests/libpd/pd_libpd
  ensure_root forky-libpd
  [ -x "$program" ] || { echo "pd_command: no $program (a build with -DRONDEL_LIBPD_ROOT=$root)" >&2; exit 1; }
  # Pd finds its own extra folder by itself; libpd has none, an app adds it.
  echo "$root/usr/lib/$triple/ld-linux-x86-64.so.2 --library-path $root/usr/lib/$triple $program -path $root/usr/lib/puredata/extra"
}

case $host in
  amd64) command -v pd ;;
  amd64-0.55) through_loader trixie-amd64 x86_64-linux-gnu usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2 pd ;;
  amd64-0.57) through_loader forky-amd64 x86_64-linux-gnu usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2 pd ;;
  amd64-pd64) through_loader forky-amd64 x86_64-linux-gnu usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2 pd64 ;;
  i386) through_loader bookworm-i386 i386-linux-gnu lib/ld-linux.so.2 pd ;;
  arm64) under_qemu bookworm-arm64 qemu-aarch64-static ;;
  armhf) under_qemu bookworm-armhf qemu-arm-static ;;
  arm64-0.57) under_qemu forky-arm64 qemu-aarch64-static ;;
  armhf-0.57) under_qemu forky-armhf qemu-arm-static ;;
  amd64-0.51) through_loader bullseye-amd64 x86_64-linux-gnu lib/x86_64-linux-gnu/ld-linux-x86-64.so.2 pd ;;
  i386-0.51) through_loader bullseye-i386 i386-linux-gnu lib/ld-linux.so.2 pd ;;
  arm64-0.51) under_qemu bullseye-arm64 qemu-aarch64-static ;;
  armhf-0.51) under_qemu bullseye-armhf qemu-arm-static ;;
  windows-amd64) under_wine amd64 ;;
  windows-i386) under_wine i386 ;;
  windows-pd64) under_wine pd64 ;;
  amd64-libpd) through_libpd build ;;
  amd64-libpd64) through_libpd build-pd64 ;;
  *) echo "pd_command: unknown host $host" >&2; exit 2 ;;
esac
