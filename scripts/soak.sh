#!/usr/bin/env bash
# Load and soak in the real host: OBJECTS x [rondel~ 16] fed by noise, whose
# position, distance and ramp time change on every block (NaN, infinities
# and out-of-range values among them), for SECONDS of audio; DSP switched off
# and on every 7 s; eight more objects created and deleted by dynamic
# patching every 3 s. Fails if any output sample is not finite, if the host
# logs an error, or if its peak memory grows between the first and the last
# tenth of the run. Each object's outputs are checked before anything sums
# them: throw~ and send~ would turn NaN and infinities into 0.
# Usage: scripts/soak.sh [--inject-nan] [OBJECTS=256] [SECONDS=600]
# --inject-nan feeds a NaN into the first object halfway through, so that
# the soak must fail: it shows the check sees a non-finite output.
# RONDEL_PD, if set, is the pd command to run (default: pd); RONDEL_PD_WRAPPER,
# if set, is put before it (e.g. env with sanitizer runtimes).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
INJECT=0
if [ "${1:-}" = "--inject-nan" ]; then INJECT=1; shift; fi
M=${1:-256}
SECS=${2:-600}
PLUGIN_DIR=${RONDEL_PLUGIN_DIR:-build/rondel~}
build_plugin
dir=$(mktemp -d /tmp/rondel-soak-XXXXXX)
trap 'rm -rf "$dir"' EXIT

python3 - "$dir/soak.pd" "$M" "$SECS" "$INJECT" <<'EOF'
import sys
sys.path.insert(0, "scripts")
from pdpatch import Canvas

out, m_objects, secs, inject = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
check_ms = secs * 100  # ten checkpoints
c = Canvas()
lb = c.obj(10, 10, "loadbang")
dsp_on = c.msg(10, 40, "\\; pd dsp 1")
noise = c.obj(10, 70, "noise~")
c.wire(lb, 0, dsp_on, 0)

# On every block a new position, distance and ramp time, bad values among them.
tick = c.obj(100, 10, "bang~")
three = c.obj(100, 40, "t b b b")
c.wire(tick, 0, three, 0)
laws = {
    "pos": "if($f1 < 40 \\, sqrt(-1) \\, if($f1 < 80 \\, $f1 * 1e+37 \\, ($f1 - 2000) / 997))",
    "dist": "if($f1 < 40 \\, sqrt(-1) \\, ($f1 - 2000) / 5000)",
    "line": "if($f1 < 40 \\, $f1 * -1e+37 \\, ($f1 - 1000) / 20)",
}
receive = {}
for i, (what, law) in enumerate(laws.items()):
    x = 100 + 100 * i
    dice = c.obj(x, 70, "random 10007")
    value = c.obj(x, 100 + 30 * i, "expr " + law)
    send = c.obj(x, 190, f"s soak-{what}")
    c.wire(three, i, dice, 0)
    c.wire(dice, 0, value, 0)
    c.wire(value, 0, send, 0)
    receive[what] = c.obj(400, 10 + 30 * i, f"r soak-{what}")

# Every check reports here; the script watches the log for it.
report = c.obj(500, 100, "print NONFINITE")
c.wire(c.obj(10, 430, "r soak-bad"), 0, report, 0)

# The injected NaN, halfway through (only with --inject-nan), into the first object.
gate = c.obj(500, 130, f"spigot {inject}")
later = c.obj(500, 10, f"delay {secs * 500}")
nan = c.obj(500, 40, "expr sqrt(-1)")
nan_signal = c.obj(500, 70, "sig~")
for a, b in ((lb, gate), (gate, later), (later, nan), (nan, nan_signal)):
    c.wire(a, 0, b, 0)

# DSP off and on every 7 s.
every7 = c.obj(600, 10, "metro 7000")
dsp_off = c.msg(600, 40, "\\; pd dsp 0")
back_on = c.obj(600, 70, "delay 100")
for a, b in ((lb, every7), (every7, dsp_off), (every7, back_on), (back_on, dsp_on)):
    c.wire(a, 0, b, 0)

# Dynamic patching every 3 s: the subpatch cleared and filled anew, eight
# objects each with its own check. Boxes there are numbered as created.
objects = [f"obj 10 {j * 30} rondel~ {j + 9}" for j in range(8)]
dyn_noise, dyn_pos = len(objects), len(objects) + 1
objects += ["obj 200 10 noise~", "obj 200 40 r soak-pos"]
checks = []
for j in range(8):
    checks.append(len(objects))
    objects += [f"obj 300 {j * 30} env~", f"obj 400 {j * 30} moses 1e+30"]
dyn_bad = len(objects)
objects.append("obj 500 10 s soak-bad")
cords = []
for j in range(8):
    e = checks[j]
    cords += [(dyn_noise, 0, j, 0), (dyn_pos, 0, j, 1), (e, 0, e + 1, 0), (e + 1, 1, dyn_bad, 0)]
    cords += [(j, k, e, 0) for k in range(j + 9)]
dyn = ["\\; pd-dyn clear"] + [f"\\; pd-dyn {o}" for o in objects]
dyn += [f"\\; pd-dyn connect {a} {o} {b} {i}" for a, o, b, i in cords]
every3 = c.obj(700, 10, "metro 3000")
refill = c.msg(700, 40, " ".join(dyn))
c.wire(lb, 0, every3, 0)
c.wire(every3, 0, refill, 0)
c.obj(10, 400, "pd dyn")  # empty at first

# Ten checkpoints, then quit.
first = c.obj(10, 280, f"delay {check_ms}")
every = c.obj(10, 250, f"metro {check_ms}")
point = c.msg(10, 310, "checkpoint")
said = c.obj(10, 340, "print soak")
for a, b in ((lb, first), (first, every), (every, point), (point, said)):
    c.wire(a, 0, b, 0)
end = c.obj(200, 250, f"delay {secs * 1000 + 10}")
c.wire(lb, 0, end, 0)
c.wire(end, 0, c.msg(200, 280, "\\; pd quit"), 0)

# Each object's outputs summed into its own env~: a sample that is not
# finite makes the sum, and so the envelope, NaN or infinite.
for m in range(m_objects):
    o = c.obj(10, 450, "rondel~ 16")
    env = c.obj(10, 480, "env~")
    bound = c.obj(10, 510, "moses 1e+30")
    c.wire(noise, 0, o, 0)
    for inlet, what in enumerate(("pos", "dist", "line"), 1):
        c.wire(receive[what], 0, o, inlet)
    for k in range(16):
        c.wire(o, k, env, 0)
    c.wire(env, 0, bound, 0)
    c.wire(bound, 1, report, 0)
    if m == 0:
        c.wire(nan_signal, 0, o, 0)
c.write(out)
EOF

echo "soak: $M x [rondel~ 16] plus 8 created and deleted every 3 s, $SECS s of audio$([ $INJECT = 1 ] && echo ", a NaN injected halfway: must fail")"
start=$(date +%s)
pd_batch -path "$PLUGIN_DIR" -open "$dir/soak.pd" 2>"$dir/log" &
pid=$!
seen=0
peaks=()
while kill -0 $pid 2>/dev/null; do
  now=$(grep -c "soak: checkpoint" "$dir/log" || true)
  if [ "$now" -gt "$seen" ]; then
    seen=$now
    peak=$(awk '/VmHWM/ { print $2 }' /proc/$pid/status 2>/dev/null || true)
    [ -n "$peak" ] && peaks+=("$peak")
  fi
  sleep 0.05
done
status=0
wait $pid || status=$?
seen=$(grep -c "soak: checkpoint" "$dir/log" || true)
echo "soak: host ran $(( $(date +%s) - start )) s, exit status $status, $seen checkpoints"
fail=0
[ "$status" -eq 0 ] || { echo "soak: the host failed"; fail=1; }
console_clean "$dir/log" "failed|NONFINITE" 2>&1 || { echo "soak: the host log reports the problems above"; fail=1; }
[ "$seen" -ge 10 ] || { echo "soak: only $seen of 10 checkpoints reached"; fail=1; }
if [ -n "${RONDEL_PD_WRAPPER:-}" ]; then
  echo "soak: memory not judged under a wrapper (sanitizers keep freed memory in quarantine)"
elif [ ${#peaks[@]} -ge 2 ]; then
  first=${peaks[0]}; last=${peaks[${#peaks[@]}-1]}
  echo "soak: peak RSS $first kB after the first tenth, $last kB near the end (${#peaks[@]} readings)"
  [ "$last" -le $((first + 1024)) ] || { echo "soak: peak memory grew by $((last - first)) kB"; fail=1; }
fi
[ $fail -eq 0 ] && echo "soak: passed" || exit 1
