#!/usr/bin/env bash
# Debian's build flags cannot undo the exactness flags: the arm64 plug-in
# built with the CXXFLAGS that dpkg-buildflags gives when a builder asks for
# contraction and fast math (DEB_CXXFLAGS_APPEND) holds no fused
# multiply-add but those its own code asks for (the steering lanes' FMLS,
# which rounds 1 - p·q once): as many as the plug-in built with plain -O2,
# since CMake puts the project's -ffp-contract=off -fno-fast-math after
# CXXFLAGS. The same file compiled with those flags last holds more, so the
# check sees them where they are.
# Usage: tests/debian/exact_flags_check.sh
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d /tmp/rondel-exact-flags-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
hostile="-ffp-contract=fast -ffast-math"
flags=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_APPEND="$hostile" DEB_HOST_ARCH=arm64 dpkg-buildflags --get CXXFLAGS)
echo "CXXFLAGS: $flags"
fused() { aarch64-linux-gnu-objdump -d "$1" | grep -c -E '\bf(n)?m(add|sub)|fml[as]\b' || true; }
# plugin FOLDER CXXFLAGS: the arm64 plug-in built in FOLDER with those CXXFLAGS
plugin() {
  CXXFLAGS=$2 cmake -S "$src" -B "$tmp/$1" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=None >/dev/null
  cmake --build "$tmp/$1" -j2 --target rondel_tilde >/dev/null
  echo "$tmp/$1/rondel~/rondel~.l_arm64"
}
aarch64-linux-gnu-g++ -std=c++20 $flags -fPIC -DPD -DPD_FLOATSIZE=32 -DRONDEL_NEON=1 -DRONDEL_VERSION='"0"' \
  -I"$src/src" -isystem /usr/include/pd -fno-exceptions -fno-rtti -c "$src/src/rondel_tilde.cpp" -o "$tmp/flags-last.o" 2>/dev/null ||
  # -ffast-math last stops the build (src/exact_float.hpp): contraction alone then
  aarch64-linux-gnu-g++ -std=c++20 $flags -fno-fast-math -ffp-contract=fast -fPIC -DPD -DPD_FLOATSIZE=32 -DRONDEL_NEON=1 \
    -DRONDEL_VERSION='"0"' -I"$src/src" -isystem /usr/include/pd -fno-exceptions -fno-rtti -c "$src/src/rondel_tilde.cpp" -o "$tmp/flags-last.o"
n=$(fused "$(plugin debian "$flags")")
own=$(fused "$(plugin plain "-O2")")
control=$(fused "$tmp/flags-last.o")
[ "$control" -gt "$own" ] || { echo "FAIL: no more fused multiply-adds found even with contraction last ($control; $own without)"; exit 1; }
[ "$n" -eq "$own" ] || { echo "FAIL: $n fused multiply-adds in the plug-in built with those CXXFLAGS, $own in its own code"; exit 1; }
echo "ok: the plug-in built with those CXXFLAGS holds only the $own fused multiply-adds of its own code ($control with contraction last)"
