#!/usr/bin/env bash
# Runs a 32-bit Windows program with the wine32 of the i386 chroot that
# scripts/hosts.sh brings up (wine-i386): Debian's wine32 is not installed on
# the machine itself. The program sees the machine's files under the same
# paths: the current folder, /tmp ($TMPDIR too) and every absolute path among
# the arguments (a file's folder; its whole top folder if not one of the
# chroot's system folders) are mounted into the chroot, in a private mount
# namespace, so that nothing stays mounted once it ends. The chroot's Wine
# prefix (/wine32) is kept between runs. Run as root.
# Usage: scripts/wine32.sh ROOT PROGRAM [ARG ...]   (PROGRAM and ARGs as the machine sees them)
set -euo pipefail
root=$(cd "$1" && pwd)
shift
[ -x "$root/usr/lib/wine/wine" ] || { echo "wine32: no wine32 in $root (scripts/hosts.sh build-hosts wine-i386)" >&2; exit 1; }

# The folders to mount, shortest first so that a deeper one lands on top.
# Paths are passed on with their links resolved: a link outside the mounted
# folders would lead nowhere in the chroot.
here=$(pwd -P)
folders=(/tmp "$here")
[ -n "${TMPDIR:-}" ] && [ -d "$TMPDIR" ] && folders+=("$(cd "$TMPDIR" && pwd -P)")
args=()
for arg in "$@"; do
  case $arg in
    /*) if [ -e "$arg" ]; then
          arg=$(readlink -f "$arg")
          if [ -d "$arg" ]; then folders+=("$arg"); else folders+=("$(dirname "$arg")"); fi
        fi ;;
  esac
  args+=("$arg")
done
# The chroot's own top folders (its system, and /wine32: Wine's home and
# prefix) are never mounted whole: a folder under one of them is mounted by
# itself. Every other top folder of the machine (/root, /home, /opt, /work…)
# is mounted whole, in every run, so that runs from anywhere else see the
# same files under the same mounts.
system='bin|boot|dev|etc|lib|lib32|lib64|libx32|proc|run|sbin|sys|usr|var|wine32'
own=""
for i in "${!folders[@]}"; do
  top=$(cut -d / -f 2 <<<"${folders[$i]}")
  if [[ $top =~ ^($system)$ ]]; then own=1; else folders[$i]=/$top; fi
done
for top in /*; do
  [ -d "$top" ] && [ ! -L "$top" ] && [[ ! ${top#/} =~ ^($system)$ ]] && folders+=("$top")
done
mapfile -t folders < <(printf '%s\n' "${folders[@]}" | sort -u | awk '{ print length($0) "\t" $0 }' | sort -n -s | cut -f 2-)

# Wine's server outlives a run by a few seconds and serves every run of the
# prefix that starts meanwhile, opening files in the mounts of the run that
# started it. Runs with the same mounts share it; a run with a folder of its
# own starts a server of its own, in an empty folder: Debian's Wine keeps
# its server's socket in a folder of /tmp that the prefix names (the file
# `wineserver`), and such a run mounts a tmpfs there. Servers of their own
# must not make the prefix at once: where it or that folder is missing, it
# is made first, by one run at a time, and its server waited for.
prefix=$root/wine32/.wine
server_folder() {
  local name
  [ -f "$prefix/system.reg" ] && [ -f "$prefix/.update-timestamp" ] || return 1
  name=$(cat "$prefix/wineserver" 2>/dev/null) && [ -n "$name" ] && [ -d "/tmp/$name" ] && echo "/tmp/$name"
}
# in_chroot SERVER COUNT FOLDER... COMMAND...: COMMAND in the chroot, in a
# mount namespace of its own with the folders mounted and SERVER (if not
# empty) an empty tmpfs
in_chroot() {
  unshare --mount --propagation private -- bash -c '
    root=$1 server=$2 count=$3
    shift 3
    mount -t proc proc "$root/proc"
    for ((i = 0; i < count; i++)); do
      mkdir -p "$root$1"
      mount --bind "$1" "$root$1"
      shift
    done
    [ -z "$server" ] || mount -t tmpfs -o mode=0700,size=1m wineserver "$root$server"
    exec chroot "$root" env HOME=/wine32 WINEPREFIX=/wine32/.wine WINEDEBUG="${WINEDEBUG:--all}" "$@"
  ' wine32 "$root" "$@"
}
if ! server=$(server_folder); then
  mkdir -p "$root/wine32"
  exec 9>"$root/wine32/prefix.lock"
  flock 9
  if ! server=$(server_folder); then
    in_chroot "" 1 /tmp sh -c '/usr/lib/wine/wine wineboot --init && /usr/lib/wine/wineserver -w' >&2
    server=$(server_folder) || { echo "wine32: no Wine prefix made in $prefix" >&2; exit 1; }
  fi
  exec 9>&-
fi
[ -n "$own" ] || server=""
in_chroot "$server" "${#folders[@]}" "${folders[@]}" sh -c 'cd "$0" && exec /usr/lib/wine/wine "$@"' "$here" "${args[@]}"
