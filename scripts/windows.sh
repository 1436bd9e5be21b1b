#!/usr/bin/env bash
# One Windows platform, a row of scripts/platforms.txt: cross-builds its
# plug-in with MinGW-w64 and runs that build's tests (its export and import
# tables, its perform routines, and its multichannel path, which no Pd 0.53
# takes, in the stand-in host under Wine: tests/win/); builds Pd 0.53.1 for
# Windows for it (scripts/pd_windows.sh) and runs, in that Pd under Wine, the
# in-host tests with the shared session, the help patch and the package as
# installed (CTest label platform:ROW of this machine's build,
# tests/windows/). Prints "ok:" for each test of the Windows build passed,
# "session digest: …" as the real host gave it, and
# "windows-run in Pd 0.53.1 for Windows: N passed, M failed".
# Usage: scripts/windows.sh [PLATFORM=windows-amd64]   ("amd64" will do for windows-amd64)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
p=$(platform_arg windows "${1:-}") || exit 2
platform "$p"
build=$p_folder
jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2
bash scripts/setup.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 \
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
case $p_host in
  windows-i386) bash scripts/hosts.sh build-hosts wine-i386 >/dev/null; bash scripts/pd_windows.sh build-hosts i386 ;;
  windows-pd64) bash scripts/pd_windows.sh build-hosts pd64 ;;
  *) bash scripts/pd_windows.sh build-hosts amd64 ;;
esac

# The plug-in and its own tests.
cmake --no-warn-unused-cli -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$p_toolchain.cmake" \
  -DRONDEL_FLOATSIZE="$p_floats" -DRONDEL_TESTS=ON -DRONDEL_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
log=$build/checks.log
status=0
ctest --test-dir "$build" --output-on-failure >"$log" 2>&1 || status=1
sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*Passed.*/ok: \1/p' "$log"
[ "$status" -eq 0 ] || { echo "FAIL: checks of $build:"; cat "$log"; }

# In Pd for Windows, driven by this machine's build, whose rows in Pd for
# Windows are set back afterwards.
before=$(sed -n 's/^RONDEL_WINDOWS_PDS:STRING=//p' build/CMakeCache.txt 2>/dev/null || true)
cmake -S . -B build -DRONDEL_TESTS=ON -DRONDEL_WINDOWS_PDS="$p" >/dev/null
cmake --build build -j"$jobs" --target host_tests >/dev/null
log=$build/pd.log
real=0
ctest --test-dir build -L "platform:$p" -V >"$log" 2>&1 || real=1
sed -n 's/^[0-9]*: session digest: \(0x[0-9a-f]*\)/session digest: \1/p' "$log"
grep -E '^ *[0-9]+/[0-9]+ Test +#' "$log" || true
passed=$(grep -c -E '^ *[0-9]+/[0-9]+ Test +#.* Passed' "$log" || true)
failed=$(grep -c -E '^ *[0-9]+/[0-9]+ Test +#.*(Failed|Timeout|Not Run|Exception)' "$log" || true)
echo "windows-run in Pd 0.53.1 for Windows: $passed passed, $failed failed"
[ "$real" -eq 0 ] || { status=1; grep -E 'FAILED|Failure|FAIL:' "$log" | head -30; }
cmake -S . -B build -DRONDEL_WINDOWS_PDS="$before" >/dev/null

exit $status
