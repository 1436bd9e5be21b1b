# Draws the same quarter-turn of [rondel~ 8], from loudspeaker 1 (0 turn) to
# loudspeaker 3 (0.25 turn) in one second, moved by a `val` ramp and driven
# by a position signal ([rondel~ -s 8] fed by [line~]): the gains of
# loudspeakers 1 to 3, and the summed power of all eight outputs.
# gnuplot -e "data='quarter.txt'; out='quarter.png'" quarter.gnuplot
# Columns of the data: time, then 8 outputs moved by val, 8 driven by the signal.
set terminal pngcairo size 1000,760 font "DejaVu Sans,11" noenhanced
set output out
colours = "#1f77b4 #ff7f0e #2ca02c"
moved(k) = 1 + k
steered(k) = 9 + k
power(first) = sum [k = 0:7] column(first + k)**2

set lmargin at screen 0.08
set rmargin at screen 0.72
set xrange [0:1]
set xtics 0.125
set grid
set key outside right top
set multiplot title "[rondel~ 8], a quarter turn in one second, recorded from the object in Pd" font ",13"

set tmargin at screen 0.90
set bmargin at screen 0.52
set yrange [0:1.05]
set ytics 0.25
set ylabel "gain"
set format x ""
set title "gains of loudspeakers 1, 2 and 3"
plot for [k = 1:3] data using 1:(column(moved(k))) with lines dashtype 2 lw 2 lc rgb word(colours, k) \
         title sprintf("%d, val ramp", k), \
     for [k = 1:3] data using 1:(column(steered(k))) with lines lw 2 lc rgb word(colours, k) \
         title sprintf("%d, signal", k)

set tmargin at screen 0.44
set bmargin at screen 0.08
set yrange [0:1.2]
set ytics 0.25
set ylabel "sum of the squared gains"
set xlabel "time (s)"
set format x "%g"
set title "summed power of the eight outputs"
plot data using 1:(power(2)) with lines dashtype 2 lw 2 lc rgb "#444444" title "val ramp (line 1000)", \
     data using 1:(power(10)) with lines lw 2 lc rgb "#d62728" title "signal ([line~] into -s)"
unset multiplot
