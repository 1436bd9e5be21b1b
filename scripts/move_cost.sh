#!/usr/bin/env bash
# Instructions per move on the control path (targets and ramp restart, as a
# `val` does), counted by callgrind for N = 2, 8 and 16, with the moves'
# loop and the position generator included (about 20 per move).
# Usage: scripts/move_cost.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh valgrind
cmake -S . -B build -DRONDEL_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" --target move_cost >/dev/null
out=$(mktemp -d /tmp/rondel-move-cost-XXXXXX)
trap 'rm -rf "$out"' EXIT
for n in 2 8 16; do
  valgrind --tool=callgrind --callgrind-out-file="$out/cg.$n" --toggle-collect='*moves*' \
    build/bench/move_cost $n >/dev/null 2>"$out/log.$n"
  ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/log.$n")
  awk -v n=$n -v ir="$ir" 'BEGIN { printf "N = %2d: %6.1f instructions per move, %5.1f per output\n", n, ir / 10000, ir / 10000 / n }'
done
