#!/usr/bin/env bash
# Every platform in its own real host, one command: builds the plug-in for
# each, packs them all into one deken package, and runs on each platform
#   - the unit tests, built for it (under qemu-user where the CPU is foreign),
#     whose shared session through the kernel gives the digest;
#   - the in-host tests in its own Pd (RONDEL_PD, RONDEL_PLUGIN_DIR);
#   - the checks that no perform routine makes a call and that the plug-in
#     exports only its setup function, read with the target's binutils;
#   - the unpacked package folder opened in its Pd (help patch, an object);
#   - on Windows the stand-in host under Wine, with the shared session;
#   - on macOS (one file, arm64 + x86_64) the loader-shape checks of each
#     slice and the stand-in host through a Mach-O loader (scripts/macos.sh).
# Prints a table of platform × result and the closing line
# "matrix: N passed, M failed". Brings up the hosts first (scripts/hosts.sh).
# The platforms and their facts are the rows of scripts/platforms.txt.
# Usage: scripts/matrix.sh [PLATFORM ...]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
src=$(pwd)
mapfile -t all < <(platforms)
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${all[@]}")
jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2
logs=$src/build-matrix
rm -rf "$logs"
mkdir -p "$logs"

bash scripts/setup.sh g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-i686-linux-gnu googletest \
  mmdebstrap qemu-user-static arch-test g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 \
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 clang lld llvm
start=$SECONDS
bash scripts/hosts.sh build-hosts
echo "matrix: hosts ready in $((SECONDS - start)) s"

# The session digest every build must give, as the tests know it.
want_digest=$(cat tests/session_digest.txt)
declare -A passed failed digest took built first

# build PLATFORM: the plug-in and the unit tests for a Linux platform, once per folder.
build() {
  platform "$1"
  local p=$1 dir=$p_folder t0=$SECONDS
  [ -n "${built[$dir]:-}" ] && return 0
  first[$dir]=$p
  local args=(-DRONDEL_TESTS=ON -DRONDEL_FLOATSIZE="$p_floats")
  # This machine's release build keeps its benchmarks (scripts/test.sh builds them there).
  [ "$dir" = build ] || args+=(-DRONDEL_BENCH=OFF)
  [ -n "$p_toolchain" ] && args+=(-DCMAKE_TOOLCHAIN_FILE="cmake/$p_toolchain.cmake")
  [ -n "$p_emulator" ] && args+=(-DCMAKE_CROSSCOMPILING_EMULATOR="$p_emulator")
  if cmake --no-warn-unused-cli -S . -B "$dir" "${args[@]}" >"$logs/$p.build.log" 2>&1 &&
     cmake --build "$dir" -j"$jobs" >>"$logs/$p.build.log" 2>&1; then
    built[$dir]=$((SECONDS - t0))
  else
    built[$dir]=failed
    echo "matrix: $p: build failed, see $logs/$p.build.log"
    tail -20 "$logs/$p.build.log"
  fi
}

# gtest_count LOG: the tests a Google Test run passed, or 0
gtest_count() { sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$1" | tail -n 1 | grep . || echo 0; }

# check PLATFORM NAME COMMAND...: one check, counted; its log kept on failure
check() {
  local p=$1 name=$2
  shift 2
  if "$@" >"$logs/$p.$name.log" 2>&1; then
    passed[$p]=$((${passed[$p]:-0} + 1))
  else
    failed[$p]=$((${failed[$p]:-0} + 1))
    echo "matrix: $p: $name failed:"
    tail -30 "$logs/$p.$name.log"
  fi
}

# gtest PLATFORM NAME COMMAND...: a Google Test program, each of its tests counted
gtest() {
  local p=$1 name=$2 status=0 bad
  shift 2
  "$@" >"$logs/$p.$name.log" 2>&1 || status=$?
  passed[$p]=$((${passed[$p]:-0} + $(gtest_count "$logs/$p.$name.log")))
  bad=$(grep -c '^\[  FAILED  \] .*\..* (' "$logs/$p.$name.log" || true)
  [ "$status" -eq 0 ] || [ "$bad" -gt 0 ] || bad=1  # died before its summary
  if [ "$bad" -gt 0 ]; then
    failed[$p]=$((${failed[$p]:-0} + bad))
    echo "matrix: $p: $name failed:"
    grep -E '^\[  FAILED  \]|Failure|Which is|vs ' "$logs/$p.$name.log" | head -30 || tail -30 "$logs/$p.$name.log"
  fi
}

# open_package PD_COMMAND: the unpacked package folder in this Pd: the help patch and an object of 8 outputs
open_package() {
  local pd=$1 tmp
  tmp=$(mktemp -d "/tmp/rondel-matrix-XXXXXX")
  ( cd "$tmp" && cmake -E tar xf "$dek" )
  printf '#N canvas 0 0 300 200 12;\n#X obj 10 10 rondel~ 8;\n#X obj 10 60 dac~;\n#X connect 0 7 1 0;\n' >"$tmp/uses-it.pd"
  local ok=0
  for patch in "$tmp/rondel~/rondel~-help.pd" "$tmp/uses-it.pd"; do
    ( cd "$(dirname "$patch")" && RONDEL_PD="timeout 120 $pd" pd_batch -verbose -path "$tmp" \
        -open "$(basename "$patch")" -send "pd quit" ) >"$tmp/log" 2>&1 || ok=1
    # The file names this Pd tries, in its order, up to the one it loads.
    grep "tried .*rondel~[./][^ ]* and" "$tmp/log" | grep -v '\.pd and\|\.pat and' | sed 's/^verbose([0-9]*): //' |
      sed "s|$tmp/||" || true
    if ! console_clean "$tmp/log" || [ "$(grep -c -x -F "$RONDEL_BANNER" "$tmp/log")" -ne 1 ]; then
      ok=1; grep -v "^tried\|^verbose" "$tmp/log" | tail -20
    fi
  done
  rm -rf "$tmp"
  return $ok
}

# ---------------------------------------------------------------- builds
for p in "${wanted[@]}"; do
  platform "$p" || exit 2
  case $p in
    linux-*) t0=$SECONDS; build "$p"; took[$p]=$((SECONDS - t0)) ;;
  esac
done
# The in-host tests are driven from this machine's build.
[ -n "${built[build]:-}" ] || build linux-amd64
# shellcheck source=/dev/null # written by CMake
source build/messages.sh

# ---------------------------------------------------------------- stand-in hosts (builds and runs)
# Windows under Wine (scripts/windows.sh), macOS through a Mach-O loader
# (scripts/macos.sh): each script builds, checks and runs its platform, and
# every "ok:" line and every comparison of its stand-in runs counts.
for p in "${wanted[@]}"; do
  case $p in windows-*) script=windows run=windows-run ;; darwin-*) script=macos run=darwin-run ;; *) continue ;; esac
  t0=$SECONDS
  status=0
  bash "scripts/$script.sh" "$p" >"$logs/$p.run.log" 2>&1 || status=$?
  log=$(tr -d '\r' <"$logs/$p.run.log")
  ok=$(grep -c '^ok: ' <<<"$log" || true)
  run_passed=$(sed -n "s/^$run[^:]*: \([0-9]*\) passed.*/\1/p" <<<"$log" | awk '{ s += $1 } END { print s + 0 }')
  run_failed=$(sed -n "s/^$run[^:]*: [0-9]* passed, \([0-9]*\) failed.*/\1/p" <<<"$log" | awk '{ s += $1 } END { print s + 0 }')
  passed[$p]=$((ok + run_passed))
  failed[$p]=$((run_failed + $(grep -c '^FAIL: ' <<<"$log" || true)))
  if [ "$status" -ne 0 ]; then
    [ "${failed[$p]}" -gt 0 ] || failed[$p]=1
    echo "matrix: $p failed:"; tail -30 "$logs/$p.run.log"
  fi
  digest[$p]=$(sed -n 's/^session digest: \(0x[0-9a-f]*\).*/\1/p' <<<"$log" | sort -u | paste -sd ' ')
  took[$p]=$((SECONDS - t0))
done

# ---------------------------------------------------------------- the package
dek=""
if bash scripts/package.sh "$logs/package" >"$logs/package.log" 2>&1; then
  dek=$(ls "$logs"/package/*.dek)
  echo "matrix: package $(basename "$dek")"
else
  echo "matrix: packaging failed:"; cat "$logs/package.log"
fi

# ---------------------------------------------------------------- Linux runs
for p in "${wanted[@]}"; do
  case $p in linux-*) ;; *) continue ;; esac
  t0=$SECONDS
  platform "$p"
  dir=$p_folder
  if [ "${built[$dir]}" = failed ]; then
    failed[$p]=$((${failed[$p]:-0} + 1))
    took[$p]=$((${took[$p]} + SECONDS - t0))
    continue
  fi
  pd=$(bash scripts/pd_command.sh "$p_host")
  plugin=$dir/rondel~/$p_file
  objdump=${p_tools:+$p_tools-}objdump nm=${p_tools:+$p_tools-}nm readelf=${p_tools:+$p_tools-}readelf
  # The unit tests once per build: the other hosts of a folder run the plug-in tested first.
  if [ "${first[$dir]}" != "$p" ]; then
    digest[$p]=${digest[${first[$dir]}]:-}
  else
    # shellcheck disable=SC2086 # the emulator, if any, is one word
    gtest "$p" unit_tests $p_emulator "$dir/tests/unit_tests"
    which=float; [ "$p_floats" = 64 ] && which=double
    digest[$p]=$(sed -n "s/^session digest: .*$which samples \(0x[0-9a-f]*\).*/\1/p" "$logs/$p.unit_tests.log")
    check "$p" perform_calls bash tests/perform_calls_check.sh "$plugin" "$objdump"
    check "$p" exports bash tests/exports_check.sh linux "$plugin" "$nm"
    check "$p" glibc_floor bash tests/glibc_floor_check.sh "$plugin" "$readelf"
    if [ "$p_file" = rondel~.l_arm ]; then
      check "$p" arm_arch bash tests/arm_arch_check.sh "$plugin" "$readelf"
      check "$p" armv6_session qemu-arm-static -cpu arm1176 "$dir/tests/armv6_session"
    fi
  fi
  # The lanes the plug-in carries, as its build decided (see CMakeLists.txt).
  simd=$(sed -n 's/^RONDEL_PLUGIN_SIMD:INTERNAL=//p' "$dir/CMakeCache.txt")
  gtest "$p" host_tests env RONDEL_PD="$pd" RONDEL_PLUGIN_DIR="$src/$dir/rondel~" \
    RONDEL_PLUGIN_SIMD="$simd" build/tests/host_tests
  [ -n "$dek" ] && check "$p" package open_package "$pd"
  took[$p]=$((${took[$p]} + SECONDS - t0))
done

# ---------------------------------------------------------------- the table
total_passed=0 total_failed=0
printf '\n| platform | Pd | file | tests passed | failed | session digest | time (s) |\n|---|---|---|---|---|---|---|\n'
for p in "${wanted[@]}"; do
  platform "$p"
  d=${digest[$p]:-none}
  if [ "$d" = "$want_digest" ]; then
    d="$d (same)"
  else
    d="$d (expected $want_digest)"
    failed[$p]=$((${failed[$p]:-0} + 1))
  fi
  printf '| %s | %s | `%s` | %d | %d | %s | %d |\n' "$p" "$p_pd" "$p_file" "${passed[$p]:-0}" "${failed[$p]:-0}" "$d" "${took[$p]:-0}"
  total_passed=$((total_passed + ${passed[$p]:-0}))
  total_failed=$((total_failed + ${failed[$p]:-0}))
done
echo
echo "matrix: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
