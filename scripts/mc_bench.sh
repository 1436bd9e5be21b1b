#!/usr/bin/env bash
# What [rondel~ -m N] costs inside Pd against [rondel~ N]: M instances fed by
# one [noise~] in a subpatch of block size BLOCK, the source moving (a new
# position every 100 ms, 50 ms ramps), each version run for SECONDS of audio
# in pd -batch; runs alternate, and the median CPU time (user + system) of
# ROUNDS runs is shown with the ratio. Needs a Pd with multichannel signals:
# RONDEL_PD (default: Debian's 0.57, brought up by scripts/hosts.sh).
# Usage: scripts/mc_bench.sh [M=32] [N=16] [SECONDS=60] [ROUNDS=5] [BLOCK ...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
M=${1:-32}
N=${2:-16}
SECONDS_OF_AUDIO=${3:-60}
ROUNDS=${4:-5}
shift $(($# < 4 ? $# : 4))
blocks=("$@")
[ ${#blocks[@]} -gt 0 ] || blocks=(64 1024)

build_plugin
if [ -z "${RONDEL_PD:-}" ]; then
  bash scripts/hosts.sh build-hosts forky-amd64 >/dev/null
fi
pd=${RONDEL_PD:-$(bash scripts/pd_command.sh amd64-0.57)}
dir=$(mktemp -d /tmp/rondel-mc-bench-XXXXXX)
trap 'rm -rf "$dir"' EXIT


# run PATCH: CPU seconds of one run; -m must not fall back to separate outlets
run() {
  RONDEL_PD=$pd cpu_seconds "$1.log" pd_batch -path build/rondel~ -open "$1" || return 1
  ! grep "needs Pd" "$1.log" >&2
}

echo "$($pd -version 2>&1 | head -1)"
echo "M = $M instances x $N outputs, moving, $SECONDS_OF_AUDIO s of audio, median of $ROUNDS alternating runs (CPU s)"
printf '%6s %12s %12s %10s\n' block "rondel~ $N" "rondel~ -m $N" "-m / plain"
for b in "${blocks[@]}"; do
  python3 scripts/bench_patches.py mc "" "$b" "$M" "$N" "$SECONDS_OF_AUDIO" "$dir/plain-$b.pd"
  python3 scripts/bench_patches.py mc -m "$b" "$M" "$N" "$SECONDS_OF_AUDIO" "$dir/multi-$b.pd"
  plain="" multi=""
  for ((i = 0; i < ROUNDS; i++)); do
    plain+="$(run "$dir/plain-$b.pd") "
    multi+="$(run "$dir/multi-$b.pd") "
  done
  p=$(median <<<"$plain")
  q=$(median <<<"$multi")
  awk -v b="$b" -v p="$p" -v q="$q" 'BEGIN { printf "%6s %12.3f %12.3f %10.2f\n", b, p, q, q / p }'
done
