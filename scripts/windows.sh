#!/usr/bin/env bash
# One Windows platform, a row of scripts/platforms.txt: cross-builds its
# plug-in with MinGW-w64 and checks its export and import tables and its
# perform routines (CTest in that build); builds Pd 0.53.1 for Windows for it
# (scripts/pd_windows.sh) and runs, in that Pd under Wine, the in-host tests
# with the shared session, the help patch and the package as installed
# (CTest label platform:ROW of this machine's build, tests/windows/); and
# runs the plug-in's multichannel path, which no Pd 0.53 takes, in the
# stand-in host under Wine (tests/win/). Prints "ok:" for each check passed,
# "session digest: …" as the real host gave it, and for each run
# "windows-run…: N passed, M failed".
# Usage: scripts/windows.sh [PLATFORM=windows-amd64]   ("amd64" will do for windows-amd64)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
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

# The plug-in and its own checks.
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

# The multichannel path, in the stand-in.
under_wine() {
  if [ "$p_host" = windows-i386 ]; then
    bash "$src/scripts/wine32.sh" "$src/build-hosts/wine-i386" "$@"
  else
    local wine=/usr/lib/wine/wine64
    [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
    WINEDEBUG=-all "$wine" "$@"
  fi
}
run=$build/windows-run-mc
cp "$build/rondel~/$p_file" "$run/rondel~.dll"
for simd in "" sse2; do
  log=$build/windows-run-mc${simd:+-$simd}.log
  mc=0
  ( cd "$run" && RONDEL_SIMD=$simd under_wine "$(pwd)/windows_run.exe" ) >"$log" 2>&1 || mc=1
  tr -d '\r' <"$log" | grep -v -E "^wine: (created|configuration|failed to open)|^[0-9a-f]+:err:|^session digest" |
    sed "s/^windows run:/windows-run-mc${simd:+ ($simd)}:/" || true
  [ "$mc" -eq 0 ] && tr -d '\r' <"$log" | grep -q -E "^windows run: [0-9]+ passed, 0 failed" || status=1
done
exit $status
