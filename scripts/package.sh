#!/usr/bin/env bash
# Makes the deken package: rondel~[vX.Y.Z](Linux-amd64-32)(…).dek, a zip
# archive with one top folder rondel~/ (plug-ins, help, example and meta files,
# README, LICENSE), its .dek.sha256 and the .dek.txt object list. Every
# plug-in built in the platform folders (scripts/platforms.txt) goes in beside
# this machine's, each under the file name Pd looks for, and the package name
# lists them all.
# Usage: scripts/package.sh [OUTPUT_DIR=build/package]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
out=$(mkdir -p "${1:-build/package}" && cd "${1:-build/package}" && pwd)

[ -n "${RONDEL_BUILD_DIR:-}" ] || build_plugin
build=${RONDEL_BUILD_DIR:-build}
version=$(sed -n 's/^project(rondel_tilde VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }

stage=$(mktemp -d /tmp/rondel-package-XXXXXX)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/rondel~"
cp "$build/rondel~/rondel~-help.pd" "$build/rondel~/rondel~-meta.pd" "$build/rondel~/rondel~-multichannel.pd" "$stage/rondel~/"
cp help/README.md "$stage/rondel~/README.md"
cp LICENSE "$stage/rondel~/LICENSE.txt"
# Each platform's plug-in that is built, under its file name; the given
# build folder stands in for this machine's.
archs=()
for p in $(platforms); do
  platform "$p"
  dir=$p_folder
  [ "$dir" = build ] && dir=$build
  f=$dir/rondel~/$p_file
  [ -f "$f" ] || continue
  [ -e "$stage/rondel~/$p_file" ] || cp "$f" "$stage/rondel~/"
  # one file may serve several CPUs (macOS), and several hosts one file
  archs+=(${p_deken//,/ })
done
[ ${#archs[@]} -gt 0 ] || { echo "package: no plug-in built in $build" >&2; exit 1; }
archs=$(printf '(%s)' $(printf '%s\n' "${archs[@]}" | sort -u))

name="rondel~[v$version]$archs.dek"
rm -f "$out"/rondel~\[v*.dek*
( cd "$stage" && cmake -E tar cf "$out/$name" --format=zip "rondel~" )
# Pd's deken compares the whole file, trimmed, with the bare digest.
sha256sum "$out/$name" | cut -d " " -f 1 > "$out/$name.sha256"
description=$(sed -n 's/^#X text [0-9]* [0-9]* DESCRIPTION \(.*\);$/\1/p' "$build/rondel~/rondel~-help.pd" | head -n 1)
printf 'rondel~\t%s\n' "$description" > "$out/$name.txt"
echo "$out/$name"
