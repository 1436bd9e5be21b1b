#!/usr/bin/env bash
# rondel~ in WebAssembly (row wasm of scripts/platforms.txt): installs what
# the build and its tests need from Debian (emscripten, nodejs, chromium,
# node-acorn for emcc's optimiser), configures web/ into build-wasm (the
# wasm preset, with cmake/emscripten.cmake), builds libpd, the object, the session runners and
# the page (build-wasm/page), and runs the row's tests.
#   --screenshot  also copies the page's screenshot from its test to docs/web.png
# Serve the page with: python3 -m http.server -d build-wasm/page -b 127.0.0.1
# Usage: scripts/web.sh [--screenshot]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh emscripten nodejs chromium node-acorn
cmake --preset wasm
cmake --build --preset wasm
ctest --preset wasm
if [ "${1:-}" = --screenshot ]; then
  cp build-wasm/browser-screenshot/web.png docs/web.png
  echo "web: docs/web.png"
fi
