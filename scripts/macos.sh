#!/usr/bin/env bash
# Cross-builds the macOS plug-in, one file for Apple Silicon and Intel Macs
# (build-macos/rondel~/rondel~.d_fat, cmake/macos-universal.cmake), checks
# one slice of it as macOS's loader would (tests/macho_check.py: file type,
# exports, libSystem only, undefined symbols, minimum macOS, fixups, and the
# arm64 code signature, also with one byte flipped), reads its perform
# routines and the AVX2 object with LLVM's tools, and runs the slice in the
# Mach-O stand-in host (tests/macho/) with the Windows run's checks:
#   x86_64  natively, on the widest vector path this CPU has and on SSE2;
#           the stand-in from this machine's build (build/)
#   arm64   under qemu-aarch64-static; the stand-in from build-arm64/
# each with a stand-in without multichannel signals and one with them.
#   x86_64-pd64  the Pd64 plug-in (rondel~.darwin-fat-64.so, build-macos-pd64/)
#           natively, on the widest path and on SSE2, with the 64-bit
#           stand-in from build-pd64/
# The macOS platforms are rows of scripts/platforms.txt.
# Usage: scripts/macos.sh [PLATFORM=darwin-x86_64]   ("x86_64", "arm64", "x86_64-pd64" will do)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
p=$(platform_arg darwin "${1:-}") || exit 2
platform "$p"
jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2
arch=${p#darwin-}
arch=${arch%-pd64}
floats=$p_floats build=$p_folder file=$p_file emulator=$p_emulator tag=""
[ "$floats" = 64 ] && tag=" pd64"
# The stand-in host is built for Linux on the slice's CPU, in that
# platform's folder.
case $p in
  darwin-x86_64) host=build simds=("" sse2) host_args=() ;;
  darwin-arm64) host=build-arm64 simds=("")
         host_args=(-DRONDEL_BENCH=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
                    -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-aarch64-static) ;;
  darwin-x86_64-pd64) host=build-pd64 simds=("" sse2) host_args=(-DRONDEL_FLOATSIZE=64 -DRONDEL_BENCH=OFF) ;;
esac
# (npm and python3 from Debian only where the machine has none of its own)
extra=()
command -v npm >/dev/null || extra+=(npm)
command -v python3 >/dev/null || extra+=(python3)
[ -z "$emulator" ] || extra+=(qemu-user-static g++-aarch64-linux-gnu googletest)
bash scripts/setup.sh clang lld llvm "${extra[@]}"

t0=$SECONDS
cmake --no-warn-unused-cli -S . -B $build -DCMAKE_TOOLCHAIN_FILE=cmake/macos-universal.cmake \
  -DRONDEL_FLOATSIZE=$floats >/dev/null
cmake --build $build -j"$jobs" >/dev/null
echo "macos: $file (arm64 + x86_64) up to date in $((SECONDS - t0)) s"
plugin=$build/rondel~/$file
zig=$(sed -n 's/^RONDEL_ZIG_DIR:PATH=//p' $build/CMakeCache.txt)

# The loader's view; the other slice's lines are left to its own run.
python3 tests/macho_check.py "$plugin" cmake/pd-imports.def "$zig/sdk/usr/lib/libSystem.tbd" \
  x86_64=10.13 arm64=11.0 --flip arm64 >$build/loader-check.log 2>&1 || true
other=arm64; [ "$arch" = arm64 ] && other=x86_64
mine=$(grep -v "^[a-zA-Z]*: $other: " $build/loader-check.log || true)
echo "$mine"
if grep -q -v '^ok: ' <<<"$mine"; then exit 1; fi

# The machine code of this slice, with LLVM's tools (they read Mach-O).
slice=$build/slice-$arch
llvm-lipo-14 "$plugin" -thin "$arch" -output "$slice"
bash tests/perform_calls_check.sh "$slice" llvm-objdump-14
if [ "$arch" = x86_64 ]; then  # (with either float size)
  llvm-lipo-14 $build/CMakeFiles/rondel_avx2.dir/src/rondel_tilde_avx2.cpp.o -thin x86_64 -output "$slice-avx2.o"
  bash tests/avx2_object_check.sh "$slice-avx2.o" llvm-nm-14
fi
rm -f "$slice" "$slice-avx2.o"

# The stand-in host, built for the slice's CPU on Linux.
[ -f "$host/CMakeCache.txt" ] ||
  cmake --no-warn-unused-cli -S . -B "$host" -DRONDEL_TESTS=ON "${host_args[@]}" >/dev/null
cmake --build "$host" -j"$jobs" --target macho_run macho_run_mc >/dev/null
runner=$(pwd)/$host/tests/macho
for run in macho_run macho_run_mc; do
  for simd in "${simds[@]}"; do
    mc=""; [ "$run" = macho_run_mc ] && mc=", multichannel"
    name="darwin-run ($arch$tag$mc${simd:+, $simd})"
    log=$build/$arch$run${simd:+-$simd}.log
    status=0
    # shellcheck disable=SC2086 # no emulator on x86_64
    ( cd $build/rondel~ && RONDEL_SIMD=$simd $emulator "$runner/$run" ) >"$log" 2>&1 || status=$?
    sed "s/^darwin run:/$name:/" "$log"
    [ "$status" -eq 0 ] && grep -q -E "^darwin run: [0-9]+ passed, 0 failed" "$log" || exit 1
  done
done
