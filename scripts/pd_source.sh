#!/usr/bin/env bash
# Unpacks Pd's own sources, as Debian ships them (bookworm's source package
# of Pd 0.53.1, upstream tarball only), into DIR (default build-hosts/):
# DIR/pd-0.53.1/ holds Pd's src/ (libpd's z_libpd.c among them), msw/ and
# its configure scripts. The source package is read through a deb-src entry
# made from apt's own mirror, in a private apt state under DIR, so that the
# machine's own package lists stay as they are. Done once; a stamp marks it.
# Prints the source folder.
# Usage: scripts/pd_source.sh [DIR=build-hosts]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-hosts}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
version=0.53.1
src=$dir/pd-$version
if [ "$(cat "$src.ready" 2>/dev/null)" = "$version" ]; then
  echo "$src"
  exit 0
fi
bash scripts/setup.sh xz-utils >&2
source scripts/lib.sh
apt_dir=$dir/apt-src
rm -rf "$apt_dir" "$src"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/get"
printf 'deb-src %s bookworm main\n' "$(debian_mirror)" >"$apt_dir/sources.list"
apt_opts=(-o Dir::Etc::sourcelist="$apt_dir/sources.list" -o Dir::Etc::sourceparts=-
          -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
          -o APT::Sandbox::User=root -o Acquire::Check-Valid-Until=false)
apt-get "${apt_opts[@]}" -qq update >&2
( cd "$apt_dir/get" && apt-get "${apt_opts[@]}" -qq source --download-only puredata >&2 )
tarball=$(ls "$apt_dir"/get/puredata_"$version"*.orig.tar.*)
mkdir -p "$src"
tar -xf "$tarball" -C "$src" --strip-components=1
rm -rf "$apt_dir"
echo "$version" >"$src.ready"
echo "$src"
