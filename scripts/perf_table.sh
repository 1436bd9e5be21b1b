#!/usr/bin/env bash
# What rondel~'s perform routines cost in the real hosts, on every path, as
# one table: executed instructions per output-sample (one input sample
# reaching one output) for N = 2, 8 and 16, still and moving, beside the two
# things a user compares with: N bare [*~ 0.5] (the floor: a multiply, no
# gains) and the plain patch, N [line~] -> [*~].
#   x86 (Pd 0.53, and pd64 of forky): callgrind, instructions inside Pd's
#     dsp_tick, that is every perform routine of the patch;
#   arm64, armhf (Pd 0.53 under qemu-user, no address randomisation): the
#     translated blocks qemu executes inside Pd's own code and the plug-in's,
#     counted from its in_asm and exec logs.
# Each count is of a patch minus an empty one (the same [noise~] and nothing
# else), divided by blocks, 64 and N. On ARM each patch runs 1 s and 3 s of
# audio and the difference is taken, which cancels loading and start-up.
# Workloads: still is one jump before DSP starts and nothing after; moving
# is one ramp of 10^7 ms from the centre to the circle, so that every output
# ramps through every block. A second table: [rondel~ -s N] with its
# position ([phasor~]) and distance ([osc~]) moving every sample, beside the
# plain patch for the same job (per output an [expr~] of the law, then
# [*~]; on x86 only), both counted minus the same sources alone. The control path (what a move costs once) is
# not in these figures. Then the CPU time of 32 instances of 16 outputs
# in pd -batch (scripts/host_bench.sh), in Pd 0.53 and pd64: medians of ROUNDS
# alternating runs, with the CPU they ran on.
# Usage: scripts/perf_table.sh [ROUNDS=5] [SECONDS=300]   (ROUNDS 0: instructions only)
#   RONDEL_PERF_PATHS: the rows to measure (default: sse2 avx2 pd64-sse2 pd64-avx2 arm64 armhf;
#   sse2 and avx2 are the x86-64 plug-in in Pd 0.53 on that path, pd64-* the Pd64 one)
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-5}
SECONDS_OF_AUDIO=${2:-300}
read -r -a paths <<<"${RONDEL_PERF_PATHS:-sse2 avx2 pd64-sse2 pd64-avx2 arm64 armhf}"
counts=(2 8 16)

bash scripts/setup.sh valgrind qemu-user-static g++-aarch64-linux-gnu g++-arm-linux-gnueabihf
bash scripts/hosts.sh build-hosts forky-amd64 bookworm-arm64 bookworm-armhf >/dev/null
work=$(mktemp -d /tmp/rondel-perf-XXXXXX)
trap 'rm -rf "$work"' EXIT

# plugin FOLDER [CMAKE ARGS...]: builds the plug-in in FOLDER (configured once)
plugin() {
  local dir=$1
  shift
  [ -f "$dir/CMakeCache.txt" ] || cmake --no-warn-unused-cli -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j2 --target rondel_tilde >/dev/null
}

# patch_file KIND N SECONDS: the patch's file (scripts/bench_patches.py), made once
patch_file() {
  local f=$work/$1-$2-$3.pd
  [ -f "$f" ] || python3 scripts/bench_patches.py perf "$1" "$2" "$3" "$f"
  echo "$f"
}

# callgrind_count PD PLUGIN_DIR PATCH [ENV...]: instructions Pd executes inside dsp_tick
callgrind_count() {
  local pd=$1 dir=$2 p=$3 out
  shift 3
  out=$work/callgrind.$$.$RANDOM
  # shellcheck disable=SC2086 # the Pd command carries arguments
  env "$@" valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect=dsp_tick \
    $pd -nogui -nosound -batch -noprefs -stderr -path "$dir" -open "$p" >"$out.log" 2>&1 ||
    { echo "perf_table: callgrind of $p failed:" >&2; tail -20 "$out.log" >&2; exit 1; }
  if grep -q -E "error|couldn't create" "$out.log"; then echo "perf_table: $p:" >&2; grep -E "error|couldn't" "$out.log" >&2; exit 1; fi
  sed -n 's/^summary: \([0-9]*\).*/\1/p' "$out"
  rm -f "$out" "$out.log"
}

# qemu_count HOST PLUGIN_DIR PATCH: instructions executed in Pd's own code
# and in the plug-in, from qemu's logs of translated and executed blocks
qemu_count() {
  local host=$1 dir=$2 p=$3 pd qemu probe pdrange plugrange
  pd=$(bash scripts/pd_command.sh "$host")
  qemu=${pd%% *}
  read -r -a args <<<"${pd#* }"
  # Where Pd's code and the plug-in's lie: the first executable mapping, and
  # the plug-in's executable segment, from a run with the same patch.
  probe=$work/probe.$$
  # shellcheck disable=SC2086
  setarch -R $qemu -d page -D "$probe.pages" "${args[@]}" -version >/dev/null 2>&1 || true
  # shellcheck disable=SC2086
  setarch -R $qemu -strace -D "$probe.strace" "${args[@]}" -nogui -nosound -batch -noprefs -stderr \
    -path "$dir" -open "$p" >/dev/null 2>&1
  # (not the page of kernel helpers that 32-bit ARM Linux maps at 0xffff0000)
  pdrange=$(awk '$3 == "r-x" && $1 !~ /^ffff0000/ { split($1, a, "-"); printf "0x%s..0x%s\n", a[1], a[2]; exit }' \
    "$probe.pages")
  plugrange=$(awk '/openat\(.*rondel~\.[^"]*",O_RDONLY[|A-Z_]*O_CLOEXEC\) = [0-9]/ { split($0, a, "= "); fd = a[2]; next }
    fd != "" && /mmap2?\(/ && /PROT_EXEC/ && $0 ~ ("," fd ",0\\) = ") {
      split($0, b, ","); size = b[2]; split($0, c, "= "); printf "%s+0x%x\n", c[2], size; exit }' "$probe.strace")
  rm -f "$probe.pages" "$probe.strace"
  # shellcheck disable=SC2086
  setarch -R $qemu -d in_asm,exec,nochain -dfilter "$pdrange${plugrange:+,$plugrange}" -D /dev/stdout "${args[@]}" \
    -nogui -nosound -batch -noprefs -stderr -path "$dir" -open "$p" 2>"$work/qemu.log" |
    awk '
      /^IN:/ { inblock = 1; pc = ""; size = 0; next }
      inblock && /^0x[0-9a-f]+:/ { if (pc == "") pc = $1; size++; next }
      inblock && /^$/ { if (pc != "") { sub(":", "", pc); len[tolower(pc)] = size } inblock = 0; next }
      /^Trace / { split($0, a, "/"); pc = a[2]; sub(/^0+/, "", pc); n["0x" pc]++ }
      END { for (t in n) { if (!(t in len)) missing++; s += n[t] * len[t] }
            if (missing) print "perf_table: " missing " blocks executed but not seen translated" > "/dev/stderr"
            printf "%.0f\n", s }'
}

# per_sample COUNT_OF_PATCH COUNT_OF_EMPTY BLOCKS N
per_sample() { awk -v a="$1" -v e="$2" -v b="$3" -v n="$4" 'BEGIN { printf "%.2f", (a - e) / b / 64 / n }'; }

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "perf_table: $(date -u '+%Y-%m-%d %H:%M UTC'), $cpu, $(nproc) cores"
echo
echo "Executed instructions per output-sample (in the real host; rondel~ | N x [*~ 0.5] | N x [line~]->[*~])"
echo
printf '| path | N | still: rondel~ | floor | plain | moving: rondel~ | plain |\n|---|---|---|---|---|---|---|\n'

declare -A pd_own=()  # counts of Pd's own objects, by host and patch
signal_rows=""        # the table with signals, printed after the first
for path in "${paths[@]}"; do
  case $path in
    sse2|avx2) host=amd64; plugin build; dir=build/rondel~ ;;
    pd64-*) host=amd64-pd64; plugin build-pd64 -DRONDEL_FLOATSIZE=64; dir=build-pd64/rondel~ ;;
    arm64) host=arm64; plugin build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake; dir=build-arm64/rondel~ ;;
    armhf) host=armhf; plugin build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake; dir=build-armhf/rondel~ ;;
    *) echo "perf_table: unknown path $path" >&2; exit 2 ;;
  esac
  simd=${path#pd64-}
  if [ "$simd" = avx2 ] && ! grep -q -w avx2 /proc/cpuinfo; then
    printf '| %s | | (this CPU has no AVX2) | | | | |\n' "$path"; continue
  fi
  declare -A c=()
  case $path in
    arm64|armhf)
      # 3 s minus 1 s of audio: 2000 ms of 64-sample blocks at 44.1 kHz
      blocks=$(awk 'BEGIN { print 2000 * 44.1 / 64 }')
      for kind in empty $(for n in "${counts[@]}"; do echo rondel-still-$n rondel-moving-$n floor-$n plain-still-$n plain-moving-$n signal-sources-$n signal-rondel-$n; done); do
        k=${kind%-*} n=${kind##*-}
        [ "$kind" = empty ] && k=empty n=2
        long=$(qemu_count "$host" "$dir" "$(patch_file "$k" "$n" 3)")
        short=$(qemu_count "$host" "$dir" "$(patch_file "$k" "$n" 1)")
        c[$kind]=$((long - short))
      done
      ;;
    *)
      blocks=$(awk 'BEGIN { print 1000 * 44.1 / 64 }')
      for kind in empty $(for n in "${counts[@]}"; do echo rondel-still-$n rondel-moving-$n floor-$n plain-still-$n plain-moving-$n signal-sources-$n signal-rondel-$n signal-plain-$n; done); do
        k=${kind%-*} n=${kind##*-}
        [ "$kind" = empty ] && k=empty n=2
        # Pd's own objects are the same on both paths: counted once per host
        case $k in floor|plain-*|empty|signal-sources|signal-plain)
          if [ -n "${pd_own[$host-$kind]:-}" ]; then c[$kind]=${pd_own[$host-$kind]}; continue; fi ;;
        esac
        c[$kind]=$(callgrind_count "$(bash scripts/pd_command.sh $host)" "$dir" "$(patch_file "$k" "$n" 1)" \
          RONDEL_SIMD="$simd")
        pd_own[$host-$kind]=${c[$kind]}
      done
      ;;
  esac
  for n in "${counts[@]}"; do
    row=()
    for kind in rondel-still floor plain-still rondel-moving plain-moving; do
      row+=("$(per_sample "${c[$kind-$n]}" "${c[empty]}" "$blocks" "$n")")
    done
    printf '| %s | %d | %s | %s | %s | %s | %s |\n' "$path" "$n" "${row[@]}"
    # with signals: minus the same sources alone
    r=$(per_sample "${c[signal-rondel-$n]}" "${c[signal-sources-$n]}" "$blocks" "$n")
    e=-; ratio=-
    if [ -n "${c[signal-plain-$n]:-}" ]; then
      e=$(per_sample "${c[signal-plain-$n]}" "${c[signal-sources-$n]}" "$blocks" "$n")
      ratio=$(awk -v r="$r" -v e="$e" 'BEGIN { printf "%.1f", e / r }')
    fi
    signal_rows+=$(printf '| %s | %d | %s | %s | %s |' "$path" "$n" "$r" "$e" "$ratio")$'\n'
  done
  unset c
done
echo
echo "With signals: position ([phasor~]) and distance ([osc~]) moving every sample, minus those sources alone"
echo "(rondel~ -s | N x [expr~] of the law -> [*~], counted on x86 only)"
echo
printf '| path | N | rondel~ -s | plain: N × [expr~] → [*~] | plain / rondel~ |\n|---|---|---|---|---|\n'
printf '%s' "$signal_rows"

[ "$ROUNDS" -gt 0 ] || exit 0
echo
echo "CPU time (user + system s) of 32 instances x 16 outputs, $SECONDS_OF_AUDIO s of audio, median of $ROUNDS alternating runs, on $cpu"
for host in amd64 amd64-pd64; do
  for simd in "" sse2; do
    echo
    echo "Pd: $host${simd:+, RONDEL_SIMD=$simd}"
    bench=(env RONDEL_PD="$(bash scripts/pd_command.sh $host)" RONDEL_SIMD="$simd"
      RONDEL_PLUGIN_DIR="$([ $host = amd64 ] && echo build/rondel~ || echo build-pd64/rondel~)" bash scripts/host_bench.sh 32)
    "${bench[@]}" "$SECONDS_OF_AUDIO" "$ROUNDS" "moving block still" | tail -n +2
    # the plain patch with signals runs [expr~] at every sample: a tenth of the audio
    echo "signal: $((SECONDS_OF_AUDIO / 10)) s of audio"
    "${bench[@]}" "$((SECONDS_OF_AUDIO / 10))" "$ROUNDS" signal | tail -n +3
  done
done
