#!/usr/bin/env bash
# Brings up Debian's own Pd for every platform the plug-in is tested on, each
# in its own root under DIR (default build-hosts/), from the machine's own
# Debian mirror:
#   bookworm-arm64, bookworm-armhf, bookworm-i386   Pd 0.53 (foreign ones run under qemu-user)
#   trixie-amd64                                    Pd 0.55
#   forky-amd64                                     Pd 0.57 and pd64 (double precision)
#   forky-libpd                                     libpd 0.57, multi-instance, 32- and 64-bit floats
#                                                   (libpd0, libpd64-0, libpd-dev: headers and libpd.a;
#                                                   puredata-extra: Pd's extra folder)
#   forky-arm64, forky-armhf                        Pd 0.57 (under qemu-user)
#   forky-gui                                       Pd 0.57's GUI (Tcl files only), run by forky-amd64's
#                                                   pd with -guicmd (scripts/help_screenshots.sh 0.57)
#   bullseye-amd64, bullseye-i386, bullseye-arm64,
#   bullseye-armhf                                  Pd 0.51 with glibc 2.31, the oldest tested
#   wine-i386                                       a bookworm i386 system with wine32, run as a chroot
# The Pd roots are unpacked only (no package scripts run); their pd is started
# through the root's own loader (see scripts/pd_command.sh). A root already
# brought up is left as it is. Run as root.
# Usage: scripts/hosts.sh [DIR=build-hosts] [ROOT ...]   (default: all roots)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-hosts}
shift || true
all=(bookworm-arm64 bookworm-armhf bookworm-i386 trixie-amd64 forky-amd64 forky-libpd forky-arm64 forky-armhf forky-gui
     bullseye-amd64 bullseye-i386 bullseye-arm64 bullseye-armhf wine-i386)
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${all[@]}")

bash scripts/setup.sh mmdebstrap qemu-user-static arch-test
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

source scripts/lib.sh
MIRROR=$(debian_mirror)

# bring_up NAME ARCH SUITE VARIANT PACKAGES: one root, made once; a stamp marks it complete.
bring_up() {
  local name=$1 arch=$2 suite=$3 variant=$4 packages=$5
  local root=$dir/$name
  if [ "$(cat "$root.ready" 2>/dev/null)" = "$suite $arch $packages" ]; then
    echo "hosts: $name ready"
    return
  fi
  rm -rf "$root"
  local start=$SECONDS
  # Releases past their support date (forky's Release here) carry an old Valid-Until.
  mmdebstrap --quiet --variant="$variant" --arch="$arch" --include="$packages" \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    "$suite" "$root" "$MIRROR" >"$root.log" 2>&1 || { echo "hosts: $name failed:" >&2; cat "$root.log" >&2; exit 1; }
  # Newer releases keep everything under /usr, and the links from / are made
  # by a package script that unpacking does not run: the loader qemu-user
  # looks for in ROOT/lib needs them.
  local d
  for d in lib lib64; do
    [ -e "$root/$d" ] || [ ! -d "$root/usr/$d" ] || ln -s "usr/$d" "$root/$d"
  done
  # Started through the root's loader, Pd takes the loader's folder for its
  # own and looks for its extra/ (output~ and the like) beside it.
  if [ -d "$root/usr/lib/puredata/extra" ]; then
    [ -e "$root/usr/lib/extra" ] || ln -s puredata/extra "$root/usr/lib/extra"
    [ -e "$root/extra" ] || ln -s usr/lib/puredata/extra "$root/extra"
  fi
  echo "$suite $arch $packages" >"$root.ready"
  echo "hosts: $name brought up in $((SECONDS - start)) s ($(du -sh "$root" | cut -f1))"
}

for name in "${wanted[@]}"; do
  case $name in
    bookworm-arm64) bring_up "$name" arm64 bookworm extract puredata-core,puredata-extra ;;
    bookworm-armhf) bring_up "$name" armhf bookworm extract puredata-core,puredata-extra ;;
    bookworm-i386) bring_up "$name" i386 bookworm extract puredata-core,puredata-extra ;;
    trixie-amd64) bring_up "$name" amd64 trixie extract puredata-core,puredata-extra ;;
    forky-amd64) bring_up "$name" amd64 forky extract puredata-core,puredata-extra,puredata64-core ;;
    # The apps' engine: what a program linked against Debian's libpd runs on.
    # With Pd's extra folder (output~ and the like), as an app ships it beside libpd.
    forky-libpd) bring_up "$name" amd64 forky extract libpd0,libpd64-0,libpd-dev,puredata-extra ;;
    forky-arm64) bring_up "$name" arm64 forky extract puredata-core,puredata-extra ;;
    forky-armhf) bring_up "$name" armhf forky extract puredata-core,puredata-extra ;;
    # Tcl only: this machine's own wish runs it.
    forky-gui) bring_up "$name" amd64 forky extract puredata-gui ;;
    bullseye-amd64) bring_up "$name" amd64 bullseye extract puredata-core,puredata-extra ;;
    bullseye-i386) bring_up "$name" i386 bullseye extract puredata-core,puredata-extra ;;
    bullseye-arm64) bring_up "$name" arm64 bullseye extract puredata-core,puredata-extra ;;
    bullseye-armhf) bring_up "$name" armhf bullseye extract puredata-core,puredata-extra ;;
    # Wine needs a working system (its own server, registry, fonts): a real
    # chroot, kept off the host so the host's packages stay as they are.
    wine-i386) bring_up "$name" i386 bookworm apt wine32 ;;
    *) echo "hosts: unknown root $name (known: ${all[*]})" >&2; exit 2 ;;
  esac
done
