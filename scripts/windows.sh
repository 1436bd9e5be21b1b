#!/usr/bin/env bash
# Cross-builds a Windows plug-in with MinGW-w64, checks its export and import
# tables, and runs it under Wine with the stand-in host against the vectors
# the Linux tests use. The Windows platforms are rows of scripts/platforms.txt:
# windows-amd64 and windows-amd64-pd64 run under the machine's wine64,
# windows-i386 under wine32 in the i386 chroot of scripts/hosts.sh (Debian's
# wine32 is not installed on the machine itself).
# Usage: scripts/windows.sh [PLATFORM=windows-amd64]   ("amd64" will do for windows-amd64)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
p=${1:-windows-amd64}
case $p in windows-*) ;; *) p=windows-$p ;; esac
platform "$p" || exit 2
triple=$p_tools toolchain=$p_toolchain build=$p_folder floats=$p_floats plugin=$p_file
if [ "$p_host" = wine32 ]; then
  bash scripts/setup.sh g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  bash scripts/hosts.sh build-hosts wine-i386 >/dev/null
else
  bash scripts/setup.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
fi
cmake --no-warn-unused-cli -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" -DRONDEL_FLOATSIZE="$floats" \
  -DRONDEL_TESTS=ON -DRONDEL_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
bash tests/exports_check.sh windows "$build/rondel~/$plugin" "$triple-objdump"
# The DLL is stripped: the perform routines are read in the object files.
for obj in "$build"/CMakeFiles/rondel_tilde.dir/src/rondel_tilde*.cpp.obj; do
  bash tests/perform_calls_check.sh "$obj" "$triple-objdump"
done

# under_wine RUN_FOLDER SIMD: windows_run.exe of that folder under Wine
under_wine() {
  if [ "$p_host" = wine32 ]; then
    # A private mount namespace: the chroot sees the run folder and its own
    # /proc, and nothing is left mounted afterwards. Its Wine prefix is kept.
    local root run
    root=$(cd build-hosts/wine-i386 && pwd)
    run=$(cd "$build/$1" && pwd)
    mkdir -p "$root/mnt/run"
    unshare --mount --propagation private -- sh -c '
      mount -t proc proc "$1/proc" && mount --bind "$2" "$1/mnt/run" &&
      exec chroot "$1" env HOME=/root WINEPREFIX=/root/.wine WINEDEBUG=-all RONDEL_SIMD="$3" \
        sh -c "cd /mnt/run && /usr/lib/wine/wine windows_run.exe"
    ' sh "$root" "$run" "$2"
  else
    local wine=/usr/lib/wine/wine64
    [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
    ( cd "$build/$1" && RONDEL_SIMD=$2 WINEDEBUG=-all "$wine" windows_run.exe )
  fi
}

# The run loads the plug-in from its own folder, beside the stand-in pd.dll:
# one without multichannel signals, one with them; each on the widest vector
# path the CPU has and on the SSE2 baseline.
for run in windows-run windows-run-mc; do
  cp "$build/rondel~/$plugin" "$build/$run/rondel~.dll"
  for simd in "" sse2; do
    log=$build/$run${simd:+-$simd}.log
    status=0
    under_wine "$run" "$simd" > "$log" 2>&1 || status=$?
    tr -d '\r' <"$log" | grep -v -E "^wine: (created|configuration|failed to open)|^[0-9a-f]+:err:" |
      sed "s/^windows run:/$run${simd:+ ($simd)}:/" || true
    [ "$status" -eq 0 ] && tr -d '\r' <"$log" | grep -q -E "^windows run: [0-9]+ passed, 0 failed" || exit 1
  done
done
