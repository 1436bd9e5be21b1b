#!/usr/bin/env python3
"""The patches the benchmarks run in pd -batch, each fed by one [noise~],
switching DSP on at load and quitting after SECONDS of audio:

  host VERSION WORKLOAD M SECONDS OUT   scripts/host_bench.sh: M instances of
      16 outputs as rondel (the object, 50 ms ramps), vanilla (the panning
      law in [expr], a [line~] -> [*~] per output) or floor (a bare [*~ 0.5]
      per output); WORKLOAD moving (a new position every 100 ms), block (one
      every 64-sample block) or still (one position, then nothing); or
      signal, a rotation by [phasor~ 0.25] on the circle: [rondel~ -s 16]
      against, per output, an [expr~] of the law and a [*~]
  perf KIND N SECONDS OUT   scripts/perf_table.sh: one instance of N outputs,
      KIND empty (the noise alone), rondel-still, rondel-moving, floor,
      plain-still or plain-moving; still is one jump before DSP starts,
      moving one ramp of 10^7 ms that every output runs through; with
      signals, moving every sample: signal-sources (the noise, a [phasor~]
      position and an [osc~] distance alone), signal-rondel ([rondel~ -s N]
      fed by them) or signal-plain (per output an [expr~] of the law fed by
      them, then [*~])
  mc FLAGS BLOCK M N SECONDS OUT   scripts/mc_bench.sh: M [rondel~ FLAGS N]
      in a subpatch of block size BLOCK, moved every 100 ms, outputs left
      unconnected so that only the objects are measured"""

import sys

from pdpatch import Canvas


def frame(c, seconds):
    """The loadbang and the quit after `seconds`: the loadbang's number."""
    lb = c.obj(10, 10, "loadbang")
    end = c.obj(200, 10, f"delay {seconds * 1000}")
    c.wire(lb, 0, end, 0)
    c.wire(end, 0, c.msg(200, 40, "\\; pd quit"), 0)
    return lb


def dsp_on(c, lb):
    """DSP on at load, after every message the loadbang sends before it
    (an outlet's cords fire in the order they were made)."""
    c.wire(lb, 0, c.msg(10, 40, "\\; pd dsp 1"), 0)


def mover(c, lb, metro):
    """Positions 0.137 of a turn apart, sent to [r pos] by `metro`."""
    clock = c.obj(300, 10, metro)
    f = c.obj(300, 40, "f")
    step = c.obj(340, 40, "+ 0.137")
    wrap = c.obj(300, 70, "wrap")
    c.wire(lb, 0, clock, 0)
    c.wire(clock, 0, f, 0)
    c.wire(f, 0, step, 0)
    c.wire(step, 0, f, 1)
    c.wire(f, 0, wrap, 0)
    c.wire(wrap, 0, c.obj(300, 100, "s pos"), 0)


def circle_law(n):
    """[expr] of the gains on the circle: sqrt(max(0, 1 - N*d)), d the circular
    distance between the source and loudspeaker k at k/N turns."""
    return "\\; ".join(f"sqrt(max(0 \\, 1 - {n}*abs(fmod(\\$f1 + 1.5 - {k / n:.6f} \\, 1) - 0.5)))" for k in range(n))


def signal_law(n, k):
    """[expr~] of loudspeaker k's gain for a position signal $v1 and a distance
    signal $v2, as a user would write the law: the distance factor inside
    the root for two loudspeakers, outside it for more."""
    d = f"abs(fmod(\\$v1 + 1.5 - {k / n:.6f} \\, 1) - 0.5)"
    if n == 2:
        return f"sqrt(max(0 \\, 1 - 2*{d}*\\$v2) * (\\$v2/2 + 0.5))"
    return f"(\\$v2/2 + 0.5) * sqrt(max(0 \\, 1 - {n}*{d}*\\$v2))"


def steered(c, rondel, n, noise, pos, dist):
    """`noise` over N outputs moved by the signals `pos` and `dist`: one
    [rondel~ -s N], or the plain patch, per output an [expr~] of the law and a [*~]."""
    if rondel:
        o = c.obj(10, 150, f"rondel~ -s {n}")
        c.wire(noise, 0, o, 0)
        c.wire(pos, 0, o, 1)
        c.wire(dist, 0, o, 2)
        return
    for k in range(n):
        law, times = c.obj(10, 210, "expr~ " + signal_law(n, k)), c.obj(10, 240, "*~")
        c.wire(pos, 0, law, 0)
        c.wire(dist, 0, law, 1)
        c.wire(law, 0, times, 1)
        c.wire(noise, 0, times, 0)


def host(version, workload, m, seconds, n=16):
    c = Canvas()
    lb = frame(c, seconds)
    noise = c.obj(10, 80, "noise~")
    dsp_on(c, lb)
    if workload == "signal":
        rotation, dist = c.obj(300, 80, "phasor~ 0.25"), c.obj(400, 80, "sig~ 1")
        if version == "floor":
            c.wire(lb, 0, c.msg(10, 110, "\\; pos 0.1"), 0)
    else:
        c.wire(lb, 0, c.msg(10, 110, "\\; pos 0.1"), 0)
    if workload not in ("signal", "still"):
        mover(c, lb, "metro 100" if workload == "moving" else "metro 1 64 samp")
    for i in range(m):
        if workload == "signal" and version != "floor":
            steered(c, version == "rondel", n, noise, rotation, dist)
        elif version == "rondel":
            o = c.obj(10, 150, f"rondel~ {n}")
            ramp = c.msg(100, 120, "line 50")
            c.wire(noise, 0, o, 0)
            c.wire(c.obj(10, 120, "r pos"), 0, o, 1)
            c.wire(lb, 0, ramp, 0)
            c.wire(ramp, 0, o, 0)
        elif version == "vanilla":
            law = c.obj(10, 150, "expr " + circle_law(n))
            c.wire(c.obj(10, 120, "r pos"), 0, law, 0)
            for k in range(n):
                fade, line, times = c.msg(10, 180, "\\$1 50"), c.obj(10, 210, "line~"), c.obj(10, 240, "*~")
                c.wire(law, k, fade, 0)
                c.wire(fade, 0, line, 0)
                c.wire(line, 0, times, 1)
                c.wire(noise, 0, times, 0)
        else:
            if i == 0:
                c.obj(10, 120, "r pos")  # takes the positions, moves nothing
            for k in range(n):
                c.wire(noise, 0, c.obj(10, 240, "*~ 0.5"), 0)
    return c


def perf(kind, n, seconds):
    c = Canvas()
    lb = frame(c, seconds)
    noise = c.obj(10, 80, "noise~")
    if kind.startswith("rondel-"):
        o = c.obj(10, 150, f"rondel~ {n}")
        c.wire(noise, 0, o, 0)
        moves = "line 0 \\, val 0.1" if kind == "rondel-still" else \
            "line 0 \\, dist 0 \\, line 1e+07 \\, dist 1 \\, val 0.1"
        start = c.msg(100, 120, moves)
        c.wire(lb, 0, start, 0)
        c.wire(start, 0, o, 0)
    elif kind == "floor":
        for k in range(n):
            c.wire(noise, 0, c.obj(10, 240, "*~ 0.5"), 0)
    elif kind.startswith("plain-"):
        start = c.msg(100, 120, "0.5" if kind == "plain-still" else "0 \\, 1 1e+07")
        c.wire(lb, 0, start, 0)
        for k in range(n):
            line, times = c.obj(10, 210, "line~"), c.obj(10, 240, "*~")
            c.wire(start, 0, line, 0)
            c.wire(line, 0, times, 1)
            c.wire(noise, 0, times, 0)
    elif kind.startswith("signal-"):
        # position and distance signals that move every sample: a turn in 4 s, a sway between 0.5 and 1
        pos = c.obj(300, 80, "phasor~ 0.25")
        sway = c.obj(400, 80, "osc~ 0.5")
        half = c.obj(400, 110, "*~ 0.25")
        dist = c.obj(400, 140, "+~ 0.75")
        c.wire(sway, 0, half, 0)
        c.wire(half, 0, dist, 0)
        if kind != "signal-sources":
            steered(c, kind == "signal-rondel", n, noise, pos, dist)
    dsp_on(c, lb)  # the moves go out before DSP starts
    return c


def mc(flags, block, m, n, seconds):
    c = Canvas()
    lb = frame(c, seconds)
    dsp_on(c, lb)
    mover(c, lb, "metro 100")
    sub = Canvas("#N canvas 0 0 400 400 objects 0;")
    sub.obj(10, 10, f"block~ {block}")
    noise, pos = sub.obj(10, 40, "noise~"), sub.obj(10, 70, "r pos")
    for i in range(m):
        o = sub.obj(10, 100, f"rondel~ {flags} {n}".replace("  ", " "))
        sub.wire(noise, 0, o, 0)
        sub.wire(pos, 0, o, 1)
    c.sub(sub, 10, 200, "objects")
    return c


if __name__ == "__main__":
    what, *args = sys.argv[1:]
    out = args.pop()
    if what == "host":
        patch = host(args[0], args[1], int(args[2]), int(args[3]))
    elif what == "perf":
        patch = perf(args[0], int(args[1]), int(args[2]))
    else:
        patch = mc(args[0], args[1], int(args[2]), int(args[3]), int(args[4]))
    patch.write(out)
