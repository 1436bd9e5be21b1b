#!/usr/bin/env bash
# Builds Pd 0.53.1 for Windows from Pd's own sources (scripts/pd_source.sh)
# with the MinGW-w64 cross compilers, as Pd's own msw/ scripts do, without
# GUI, sound or MIDI drivers (it runs as pd.com -nogui -nosound -batch under
# Wine, see scripts/pd_command.sh). Each build is a root under DIR (default
# build-hosts/), laid out as Pd's Windows release is:
#   pd-0.53.1-windows-amd64   64-bit Pd
#   pd-0.53.1-windows-i386    32-bit Pd
#   pd-0.53.1-windows-pd64    64-bit Pd with 64-bit floats (PD_FLOATSIZE=64)
# ROOT/bin holds pd.com, pd.exe, pd.dll and the MinGW threads DLL pd.dll
# links, ROOT/extra Pd's extra objects. Pd's sources are copied to
# ROOT.src and built there, unchanged; a root already built is left as it is
# (a stamp marks it complete). Run as root (it may install Debian packages).
# Usage: scripts/pd_windows.sh [DIR=build-hosts] [amd64|i386|pd64 ...]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-hosts}
shift || true
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=(amd64 i386 pd64)
version=0.53.1

bash scripts/setup.sh autoconf automake libtool make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 >&2
src=$(bash scripts/pd_source.sh "$dir")
dir=$(cd "$dir" && pwd)
jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2

# The drivers are left out: the tests never open a sound card or MIDI port,
# and ASIO's SDK is not part of Pd's sources.
configure_flags=(--disable-asio --disable-portaudio --disable-portmidi --disable-mmio)

# build NAME TRIPLE CPPFLAGS: one Windows Pd, made once
build() {
  local name=$1 triple=$2 cppflags=$3
  local root=$dir/pd-$version-windows-$name
  local stamp="$version $triple $cppflags ${configure_flags[*]}"
  if [ "$(cat "$root.ready" 2>/dev/null)" = "$stamp" ]; then
    echo "pd_windows: $name ready" >&2
    return
  fi
  local start=$SECONDS work=$root.src log=$root.log
  rm -rf "$root" "$work" "$root.ready"
  cp -a "$src" "$work"
  {
    ( cd "$work" && ./autogen.sh &&
      ./configure --host="$triple" "${configure_flags[@]}" ${cppflags:+CPPFLAGS="$cppflags"} &&
      make -j"$jobs" )
  } >"$log" 2>&1 || { echo "pd_windows: $name failed, see $log:" >&2; tail -30 "$log" >&2; exit 1; }
  # Pd's Windows layout: the programs and pd.dll in bin/, extra/ beside it
  # (Pd takes the folder above its own for its library folder).
  mkdir -p "$root/bin" "$root/extra"
  cp "$work"/src/pd.com "$work"/src/pd.exe "$work"/src/pd.dll "$root/bin/"
  # pd.dll is linked against MinGW's POSIX threads DLL, which Windows lacks.
  local threads
  threads=$("$triple-gcc" -print-file-name=libwinpthread-1.dll)
  [ -f "$threads" ] || threads=$(ls /usr/"$triple"/lib/libwinpthread-1.dll)
  cp "$threads" "$root/bin/"
  # libtool leaves the extra objects' DLLs in .libs/
  local obj
  for obj in "$work"/extra/*/.libs/*.dll; do
    local ext; ext=$(basename "$(dirname "$(dirname "$obj")")")
    mkdir -p "$root/extra/$ext"
    cp "$obj" "$root/extra/$ext/"
    cp "$work/extra/$ext/"*.pd "$root/extra/$ext/" 2>/dev/null || true
  done
  cp "$work"/extra/*.pd "$root/extra/" 2>/dev/null || true
  rm -rf "$work"
  echo "$stamp" >"$root.ready"
  echo "pd_windows: $name built in $((SECONDS - start)) s" >&2
}

for name in "${wanted[@]}"; do
  case $name in
    amd64) build amd64 x86_64-w64-mingw32 "" ;;
    i386) build i386 i686-w64-mingw32 "" ;;
    pd64) build pd64 x86_64-w64-mingw32 -DPD_FLOATSIZE=64 ;;
    *) echo "pd_windows: unknown build $name (known: amd64 i386 pd64)" >&2; exit 2 ;;
  esac
done
