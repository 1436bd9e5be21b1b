#!/usr/bin/env bash
# Runs a 32-bit Windows program with the wine32 of the i386 chroot that
# scripts/hosts.sh brings up (wine-i386): Debian's wine32 is not installed on
# the machine itself. The program sees the machine's files under the same
# paths: the current folder, /tmp ($TMPDIR too) and every absolute path among
# the arguments (a file's folder; its whole top folder if not a system one)
# are mounted into the chroot, in a private mount namespace, so that nothing stays mounted once it ends. The chroot's
# Wine prefix is kept between runs. Run as root.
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
# Wine's server outlives a run and serves the next one, seeing only what
# was mounted for the run that started it: a top folder that is not one of
# the system's own (/work, /home…) is mounted whole, so that every run sees
# the same files.
for i in "${!folders[@]}"; do
  top=$(cut -d / -f 2 <<<"${folders[$i]}")
  case $top in
    bin|boot|dev|etc|lib|lib32|lib64|libx32|media|mnt|opt|proc|root|run|sbin|srv|sys|usr|var) ;;
    *) folders[$i]=/$top ;;
  esac
done
mapfile -t folders < <(printf '%s\n' "${folders[@]}" | awk '{ print length($0) "\t" $0 }' | sort -n -u | cut -f 2-)

exec unshare --mount --propagation private -- bash -c '
  root=$1 here=$2 count=$3
  shift 3
  mount -t proc proc "$root/proc"
  for ((i = 0; i < count; i++)); do
    mkdir -p "$root$1"
    mount --bind "$1" "$root$1"
    shift
  done
  exec chroot "$root" env HOME=/root WINEPREFIX=/root/.wine WINEDEBUG="${WINEDEBUG:--all}" \
    sh -c "cd \"\$0\" && exec /usr/lib/wine/wine \"\$@\"" "$here" "$@"
' wine32 "$root" "$here" "${#folders[@]}" "${folders[@]}" "${args[@]}"
