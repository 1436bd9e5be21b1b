#!/usr/bin/env bash
# Every platform row in its own real host, one CTest run: brings up the
# hosts (scripts/hosts.sh), configures and builds every folder's preset of
# CMakePresets.json, then runs the matrix preset, which takes in every
# folder's tests, and prints the table of rows from its JUnit report
# (build-matrix/matrix.md) before CTest's own closing lines.
# With ROW arguments, only those rows, each through its own test preset.
# Usage: scripts/matrix.sh [ROW ...]
set -euo pipefail
cd "$(dirname "$0")/.."
python3 scripts/presets.py --check
bash scripts/hosts.sh build-hosts
mkdir -p build-matrix
if [ $# -gt 0 ]; then
  for row in "$@"; do
    folder=$(python3 scripts/presets.py --rows | awk -v r="$row" '$1 == r { print $2 }')
    [ -n "$folder" ] || { echo "matrix: no row $row (scripts/platforms.txt)" >&2; exit 2; }
    cmake --preset "$folder" >/dev/null && cmake --build --preset "$folder" >/dev/null
    ctest --preset "$row"
  done
  exit 0
fi
for folder in $(python3 scripts/presets.py --folders); do
  echo "== $folder"
  cmake --preset "$folder" >"build-matrix/$folder.configure.log" || { cat "build-matrix/$folder.configure.log"; exit 1; }
  cmake --build --preset "$folder" >"build-matrix/$folder.build.log" || { tail -n 40 "build-matrix/$folder.build.log"; exit 1; }
done
cmake --preset matrix >/dev/null
status=0
ctest --preset matrix --no-label-summary --output-junit "$PWD/build-matrix/junit.xml" 2>&1 | tee build-matrix/ctest.log || status=$?
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
python3 scripts/matrix_table.py build-matrix/junit.xml | tee build-matrix/matrix.md
# CTest's own closing lines last: its summary, and the tests that failed.
sed -n '/% tests passed, /,$p' build-matrix/ctest.log
exit "$status"
