#!/usr/bin/env bash
# Builds rondel~ and runs the demo patches in the real Pd host, headless:
#  - noise goes once around eight loudspeakers and then to the centre; writes
#    build/demo/demo.wav (8 channels, 32-bit float) and prints what the
#    source does, what each loudspeaker carried and which was loudest in each
#    quarter second;
#  - the gains of [rondel~ 8] over one turn at distances 1, 0.5 and 0.25 are
#    recorded and drawn as build/demo/gains.png;
#  - a quarter turn of [rondel~ 8] moved by a val ramp and driven by a
#    position signal ([rondel~ -s 8]): their gains and summed power, drawn
#    as build/demo/quarter.png (docs/quarter.png).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

bash scripts/setup.sh gnuplot-nox
build_plugin demo_summary wav_columns

mkdir -p build/demo
cp demo/circle-demo.pd demo/gains-sweep.pd demo/quarter-turn.pd build/demo/
( cd build/demo && rm -f demo.wav gains.wav quarter.wav &&
  pd_batch -path ../rondel~ -open circle-demo.pd &&
  pd_batch -path ../rondel~ -open gains-sweep.pd &&
  pd_batch -path ../rondel~ -open quarter-turn.pd )
echo
# What the source does, as the patch says it.
sed -n 's/^#X text [0-9]* [0-9]* rondel~ demo: \(\([^.]\|\.[0-9]\)*\)\. .*/the source: \1/p' demo/circle-demo.pd | sed 's/ \\,/,/g'
build/demo_summary build/demo/demo.wav
build/wav_columns build/demo/gains.wav 20 > build/demo/gains.txt
gnuplot -e "data='build/demo/gains.txt'; out='build/demo/gains.png'" demo/gains.gnuplot
echo
echo "gains of [rondel~ 8] over one turn drawn in build/demo/gains.png"
build/wav_columns build/demo/quarter.wav 20 > build/demo/quarter.txt
gnuplot -e "data='build/demo/quarter.txt'; out='build/demo/quarter.png'" demo/quarter.gnuplot
echo "a quarter turn by a val ramp and by a position signal drawn in build/demo/quarter.png"
