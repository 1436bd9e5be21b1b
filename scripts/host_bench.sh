#!/usr/bin/env bash
# What rondel~ costs inside Pd, against what a Pd user would patch without it.
# M instances of 16 loudspeakers, all fed by one [noise~], in three versions:
#   rondel   [rondel~ 16]
#   vanilla  16 x [line~] -> [*~] per instance, gains computed with [expr]
#   floor    16 x [*~ 0.5] per instance (no gain changes at all)
# and the workloads: moving (a new position every 100 ms, 50 ms ramps),
# block (a new position every 64-sample block, 50 ms ramps), still (one
# position, then nothing) and signal (a rotation by [phasor~]: [rondel~ -s 16]
# against 16 x [expr~] of the law -> [*~] per instance). Each patch runs SECONDS of audio in pd -batch;
# runs alternate, and the median CPU time (user + system) is shown.
# RONDEL_PD and RONDEL_PLUGIN_DIR name another Pd (e.g. pd64, see
# scripts/pd_command.sh) and its plug-in folder; RONDEL_SIMD goes to Pd.
# Usage: scripts/host_bench.sh [M=32] [SECONDS=60] [ROUNDS=5] [WORKLOADS="moving block still signal"]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
M=${1:-32}
SECONDS_OF_AUDIO=${2:-60}
ROUNDS=${3:-5}
read -r -a workloads <<<"${4:-moving block still signal}"
N=16

build_plugin
dir=$(mktemp -d /tmp/rondel-host-bench-XXXXXX)

for w in "${workloads[@]}"; do
  for v in rondel vanilla floor; do
    python3 scripts/bench_patches.py host $v $w "$M" "$SECONDS_OF_AUDIO" "$dir/$v-$w.pd"
  done
done

run() { cpu_seconds "$1.log" pd_batch -path "${RONDEL_PLUGIN_DIR:-build/rondel~}" -open "$1"; }  # patch -> CPU seconds of one run

echo "M = $M instances x $N outputs, $SECONDS_OF_AUDIO s of audio, median of $ROUNDS alternating runs (CPU s)"
printf '%-8s %10s %10s %10s %16s %16s\n' workload rondel vanilla floor "vanilla/rondel" "rondel/floor"
for w in "${workloads[@]}"; do
  declare -A runs=()
  for ((i = 0; i < ROUNDS; i++)); do
    for v in rondel vanilla floor; do
      runs[$v]+="$(run "$dir/$v-$w.pd") "
    done
  done
  r=$(median <<<"${runs[rondel]}")
  va=$(median <<<"${runs[vanilla]}")
  f=$(median <<<"${runs[floor]}")
  awk -v w=$w -v r=$r -v v=$va -v f=$f 'BEGIN { printf "%-8s %10.3f %10.3f %10.3f %16.2f %16.2f\n", w, r, v, f, v / r, r / f }'
  unset runs
done
rm -rf "$dir"
