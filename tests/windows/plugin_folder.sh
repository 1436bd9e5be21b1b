#!/usr/bin/env bash
# Makes OUT/rondel~/ as a user of Pd 0.53 for Windows makes it from one
# plug-in: the file under a name that Pd looks for (rondel~.m_amd64 and
# rondel~.m_i386 as they are; any other DLL, the Pd64 one, as rondel~.dll),
# beside the help patches from the same build; OUT/messages.sh is the
# build's list of the plug-in's console lines (for tests/pd_user_test.sh).
# Usage: tests/windows/plugin_folder.sh PLUGIN_FILE OUT
set -euo pipefail
plugin=$1 out=$2
from=$(dirname "$plugin")
[ -f "$plugin" ] || { echo "no $plugin: build that platform first (cmake --build --preset windows-amd64, …)" >&2; exit 1; }
case $plugin in
  *.m_amd64|*.m_i386) name=$(basename "$plugin") ;;
  *.dll) name=rondel~.dll ;;
  *) echo "not a Windows plug-in: $plugin" >&2; exit 1 ;;
esac
rm -rf "$out"
mkdir -p "$out/rondel~"
cp "$plugin" "$out/rondel~/$name"
cp "$from"/rondel~-help.pd "$from"/rondel~-meta.pd "$from"/rondel~-multichannel.pd "$from"/README.md \
  "$from"/LICENSE.txt "$out/rondel~/"
cp "$from/../messages.sh" "$out/"
echo "$out/rondel~/$name"
