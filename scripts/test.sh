#!/usr/bin/env bash
# Builds everything and runs every test, on a fresh Debian 12 machine as
# root (installs what is missing): every platform row of
# scripts/platforms.txt in its own real host, the sanitizer build and one
# minute of fuzzing, as one CTest run (scripts/matrix.sh; docs/testing.md).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh clang libclang-rt-14-dev valgrind puredata-gui googletest \
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine64 \
  mmdebstrap qemu-user-static arch-test lld llvm emscripten nodejs chromium node-acorn autoconf automake libtool \
  dpkg-dev lintian autopkgtest
exec bash scripts/matrix.sh
