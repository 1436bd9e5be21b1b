#!/usr/bin/env python3
"""Writes rondel~-help.pd.in and rondel~-meta.pd.in: object indices and
connections are kept by name here instead of by hand, and both files take
their description from one place. Run it after editing; the output is
committed (the build fills in the version), and a test checks that it is
what this script writes. Usage: make_help.py [OUTPUT_DIR=help/]

The layout assumes Pd's font size 12 (7 pixels a character, 16 a line of
text, boxes 21 high). bash scripts/help_screenshots.sh shows the result."""

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scripts"))
import pdpatch  # noqa: E402

DESCRIPTION = "spread one signal over N loudspeakers on a circle"
KEYWORDS = "signal spatialization panning multichannel"
LICENSE = "BSD-3-Clause"
AUTHOR = "the rondel~ developers"


class Canvas(pdpatch.Canvas):
    """The help's canvases: a patch's boxes, and the help's own rules."""

    def rule(self, y, label="empty", width=660, height=1):
        self.obj(8, y, f"cnv {height} {width} {height} empty empty {label} 8 12 0 13 #000000 #000000 0")


def slider(width, init_value=None):
    """A horizontal slider 0 ... 1 without a label (cords come in from above);
    with init_value it starts there and sends it at load."""
    init, value = (0, 0) if init_value is None else (1, round(init_value * (width - 1) * 100))
    return f"hsl {width} 19 0 1 0 {init} empty empty empty -2 -10 0 12 #dfdfdf #000000 #000000 {value} 1"


def reference():
    ref = Canvas("#N canvas 700 60 560 705 reference 0;")
    ref.obj(40, 14, "rondel~")
    ref.text(110, 15, f"- {DESCRIPTION}")
    ref.obj(8, 45, "cnv 5 540 5 empty empty INLETS: 8 18 0 13 #202020 #000000 0")
    ref.obj(10, 75, "cnv 1 540 1 empty empty 1st: 8 12 0 13 #7c7c7c #000000 0")
    ref.text(100, 80, "signal - the sound to spread. A float here is a constant input.", 58)
    ref.text(100, 120, "val <float> - move to a position on the circle \\, in turns (0.25 is a quarter turn \\, "
                       "default 0). Only the fraction of a turn matters. Negative values act as 0 \\, and so do "
                       "NaN and infinities: put [wrap] in front to sweep below zero.", 58)
    ref.text(100, 195, "dist <float> - move to a distance from the centre: 0 centre ... 1 on the circle "
                       "(clamped \\, default 1).", 58)
    ref.text(100, 232, "line <float> - ramp time in ms for the next moves (default 50 \\, negative acts as 0).", 58)
    for y, ordinal, what in ((280, "2nd", "position \\, as val"), (310, "3rd", "distance \\, as dist"),
                             (340, "4th", "ramp time in ms \\, as line")):
        ref.obj(10, y, f"cnv 1 540 1 empty empty {ordinal}: 8 12 0 13 #7c7c7c #000000 0")
        ref.text(100, y + 5, f"float - {what}.", 58)
    ref.obj(8, 375, "cnv 2 540 2 empty empty OUTLETS: 8 12 0 13 #202020 #000000 0")
    ref.text(100, 385, "1st ... Nth: signal - the input times each loudspeaker's gain. Loudspeaker k sits at "
                       "(k - 1)/N turns. With -m: one outlet \\, a signal of N channels.", 58)
    ref.obj(8, 445, "cnv 2 540 2 empty empty ARGUMENT: 8 12 0 13 #202020 #000000 0")
    ref.text(100, 455, "1) float - number of outputs N \\, 2 to 16 (default 2). Below 2 gives 2 \\, above 16 "
                       "gives 16 \\, fractions are dropped.", 58)
    ref.text(100, 495, "A new object sits at position 0 on the circle: outlet 1 passes the input.", 58)
    ref.obj(8, 530, "cnv 2 540 2 empty empty FLAG: 8 12 0 13 #202020 #000000 0")
    ref.text(100, 540, "-m - before N: the N outputs leave as one outlet of N channels (Pd 0.54 and later \\, "
                       "separate outlets in older Pd).", 58)
    ref.text(100, 580, "-s - before N: inlets 2 and 3 take the position and the distance as signals \\, "
                       "which set the gains at every sample \\, without a ramp. val \\, dist and floats set "
                       "the inlets' constants \\; line does nothing. Flags go in any order.", 58)
    ref.obj(8, 660, "cnv 5 540 5 empty empty empty 8 18 0 13 #202020 #000000 0")
    ref.text(300, 672, "rondel~ version @PROJECT_VERSION@")
    return ref


def loudness_table():
    """The sum of the squared gains (power) against distance: the README's
    table, which tests/unit_tests.cpp checks against the gain law. Rows of
    cells, the head first, spelt in ASCII for Pd's comments."""
    lines = (pathlib.Path(__file__).resolve().parent.parent / "README.md").read_text().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("| distance | N = "))
    rows = []
    for line in [lines[start]] + lines[start + 2:]:
        if not line.startswith("| "):
            break
        rows.append(tuple(cell.strip().replace("\u2026", "...").replace("\u2212", "-")
                          for cell in line.strip("|").split("|")))
    return rows


EXAMPLE = "rondel~-multichannel.pd"


def multichannel_page():
    """The -m flag, explained: the example with an -m object is a patch of its
    own, opened from here, so that the help makes none (in Pd before 0.54 the
    first one posts the fallback line, which belongs to the user's patch)."""
    mc = Canvas("#N canvas 660 90 600 460 multichannel 0;")
    mc.text(20, 15, "One outlet of N channels: rondel~ -m N", None)
    mc.text(20, 45, "With the flag -m (before N \\, as in Pd's own objects) the N outputs leave as one "
                    "multichannel signal of N channels: channel k carries exactly what outlet k of [rondel~ N] "
                    "carries. The inlets are the same. One cable then reaches [dac~ 1 2 3 4] \\, "
                    "[snake~ out N] or any multichannel chain.", 76)
    mc.msg(30, 140, "open the example", "open")
    mc.obj(30, 170, "t b", "tb")
    mc.msg(30, 195, "dir", "dir")
    mc.obj(30, 220, "pdcontrol", "ctl")
    mc.msg(30, 250, f"\\; pd open {EXAMPLE} \\$1", "go")
    for a, b in (("open", "tb"), ("tb", "dir"), ("dir", "ctl"), ("ctl", "go")):
        mc.wire(a, 0, b, 0)
    mc.text(180, 140, f"{EXAMPLE}: [rondel~ -m 4] \\, taken apart by [snake~ out 4] and heard "
                      "through [output~]. It needs Pd 0.54 or later.", 50)
    mc.text(20, 310, "Multichannel signals came with Pd 0.54. In older versions -m gives N separate outlets "
                     "instead \\, with one line in the console saying so \\, and the patch keeps working.", 76)
    mc.text(20, 365, "The input takes one channel. Like Pd's own filters and [env~] \\, rondel~ refuses a "
                     "multichannel input: it posts an error and its outputs stay silent until the input has "
                     "one channel again. Take one channel out with [snake~ out] \\, or add the channels up "
                     "first.", 76)
    return mc


def signals_page():
    """-s: the position and the distance as signals, a rotation by [phasor~]
    and a sway by [osc~]; silent until the level is raised, and still until
    a speed or a width is set."""
    sg = Canvas("#N canvas 640 60 700 560 signals 0;")
    sg.text(20, 12, "Moved by signals: rondel~ -s N")
    sg.text(20, 40, "With the flag -s (before N \\, with or without -m) inlets 2 and 3 take the position "
                    "and the distance as signals. At every sample each gain is the one that val and dist "
                    "messages of the same values settle on \\, with no ramp: the signals are the motion \\, "
                    "so a [phasor~] turns the sound around the ring through every loudspeaker on its way. A "
                    "negative position wraps (-0.25 is 0.75) \\, so an [osc~] sways the sound around "
                    "loudspeaker 1.", 90)
    sg.text(20, 130, "A float into inlet 2 or 3 \\, or val and dist \\, sets the value the inlet plays while no "
                     "signal is connected (at first 0 and 1). line does nothing with -s \\, and says so "
                     "once in the console.", 92)
    for x, title in ((30, "test sound"), (160, "rotate (turns/s)"), (330, "sway (width)"), (500, "distance")):
        sg.text(x, 190, title)
    sg.obj(30, 215, "osc~ 330", "osc")
    sg.obj(30, 245, "*~ 0.1", "quiet")
    sg.wire("osc", 0, "quiet", 0)
    level_stage(sg, 90, 245, "quiet", "heard", 30)
    sg.number(160, 215, 5, "speed", -10, 10)
    sg.obj(160, 245, "phasor~", "turn")
    sg.wire("speed", 0, "turn", 0)
    sg.obj(330, 215, "osc~ 0.5", "swing")
    sg.number(420, 215, 5, "width", 0, 0.5)
    sg.obj(330, 245, "*~", "sway")
    sg.wire("swing", 0, "sway", 0)
    sg.wire("width", 0, "sway", 1)
    sg.obj(160, 290, "+~", "where")
    sg.wire("turn", 0, "where", 0)
    sg.wire("sway", 0, "where", 1)
    sg.obj(500, 215, slider(110, init_value=1), "dist")
    sg.number(500, 245, 6, "distnum", 0, 1)
    sg.wire("dist", 0, "distnum", 0)
    sg.obj(30, 420, "rondel~ -s 4", "r")
    sg.wire("heard", 0, "r", 0)
    sg.wire("where", 0, "r", 1)
    sg.wire("distnum", 0, "r", 2)
    sg.text(160, 320, "the position: a turn every 1/speed seconds (0: it stays where it is) \\, plus a sway "
                      "of +- width turns every 2 seconds", 60)
    sg.text(140, 422, "loudspeakers 1 to 4 at 0 \\, 1/4 \\, 1/2 and 3/4 turn", 60)
    sg.obj(30, 465, "dac~ 1 2", "out")
    for k, side in ((0, 0), (3, 0), (1, 1), (2, 1)):
        sg.wire("r", k, "out", side)
    for k in range(4):
        x = 170 + 70 * k
        sg.obj(x, 465, "env~", f"env{k}")
        sg.number(x, 493, 5, f"lvl{k}")
        sg.text(x - 13, 494, str(k + 1))
        sg.wire("r", k, f"env{k}", 0)
        sg.wire(f"env{k}", 0, f"lvl{k}", 0)
    dsp_switch(sg, 30, 500)
    return sg


def level_stage(c, x, y, source, name, box_x):
    """The listening level, 0 to 1, starting at 0 and ramped over 50 ms: the
    help sounds only as loud as the user asks. Controls from (x, y) down;
    `source` multiplied in the box `name` below them, at box_x."""
    c.text(x, y, "level")
    c.number(x, y + 30, 4, f"{name}-level", 0, 1)
    c.msg(x, y + 58, "\\$1 50", f"{name}-fade")
    c.obj(x, y + 86, "line~", f"{name}-line")
    c.obj(box_x, y + 130, "*~", name)
    c.wire(f"{name}-level", 0, f"{name}-fade", 0)
    c.wire(f"{name}-fade", 0, f"{name}-line", 0)
    c.wire(f"{name}-line", 0, name, 1)
    c.wire(source, 0, name, 0)


def dsp_switch(c, x, y):
    """DSP on and off, as every Pd takes it."""
    c.msg(x, y, "dsp 1", "dsp-on")
    c.msg(x + 58, y, "dsp 0", "dsp-off")
    c.obj(x, y + 28, "s pd", "dsp")
    c.wire("dsp-on", 0, "dsp", 0)
    c.wire("dsp-off", 0, "dsp", 0)


def example():
    """The -m example, a patch of its own: heard only through [output~]."""
    ex = Canvas("#N canvas 120 60 560 420 12;")
    ex.text(20, 12, "rondel~ -m: one outlet of four channels (Pd 0.54 or later)")
    ex.text(20, 40, "test sound")
    ex.text(140, 40, "position (turns)")
    ex.obj(20, 65, "osc~ 330", "osc")
    ex.obj(20, 95, "*~ 0.1", "quiet")
    ex.obj(140, 65, slider(200), "pos")
    ex.number(140, 95, 6, "posnum")
    ex.obj(20, 150, "rondel~ -m 4", "r")
    ex.obj(20, 190, "snake~ out 4", "snake")
    ex.obj(20, 250, "output~", "out")
    ex.wire("osc", 0, "quiet", 0)
    ex.wire("quiet", 0, "r", 0)
    ex.wire("pos", 0, "posnum", 0)
    ex.wire("posnum", 0, "r", 1)
    ex.wire("r", 0, "snake", 0)
    for k, side in ((0, 0), (3, 0), (1, 1), (2, 1)):
        ex.wire("snake", k, "out", side)
    ex.text(140, 150, "one cable \\, four channels: channel k is what outlet k of [rondel~ 4] gives", 44)
    ex.text(140, 190, "the four channels as four signals again", 44)
    ex.text(150, 250, "raise the volume of [output~] to listen: loudspeakers 1 and 4 play left \\, 2 and 3 "
                      "right. With four loudspeakers [rondel~ -m 4] goes straight into [dac~ 1 2 3 4].", 50)
    ex.text(20, 335, "In Pd before 0.54 -m gives four outlets (with one line in the console) and [snake~] "
                     "cannot be created here: [rondel~ 4] in the help shows the same.", 70)
    return ex


def gain_law():
    law = Canvas("#N canvas 640 40 720 700 gain-law 0;")
    law.text(20, 12, "How the gains are found")
    law.text(20, 38, "Each loudspeaker gets a gain from its distance d to the source along the circle (in "
                     "turns \\, 0 to 0.5) and from the distance from the centre (dist). With N loudspeakers "
                     "(N of 3 or more) a loudspeaker sounds while N * d * dist < 1 \\, and its gain is "
                     "sqrt(1 - N * d * dist) * (dist/2 + 0.5).", 96)
    law.text(20, 108, "With two loudspeakers the factor for distance is taken under the root: the gain is "
                      "sqrt((1 - 2 * d * dist) * (dist/2 + 0.5)) \\, so at the centre both get sqrt(0.5) "
                      "= 0.7071.", 96)
    law.text(20, 162, "On the circle (dist 1) only the one or two loudspeakers around the source sound \\, and "
                      "the squares of their gains add up to 1: a source a fraction s of the way from one "
                      "loudspeaker to the next gives them sqrt(1 - s) and sqrt(s). Towards the centre the sound "
                      "reaches more loudspeakers \\, and at the centre all of them get 0.5 (N of 3 or more).",
             96)
    law.text(20, 240, "Examples with 4 loudspeakers (at 0 \\, 0.25 \\, 0.5 and 0.75 turn):", 96)
    examples = ["position 0 \\, dist 1: 1 0 0 0",
                "position 0.1 \\, dist 1: 0.7746 0.6325 0 0",
                "position 0 \\, dist 0.25: 0.625 0.5413 0.4419 0.5413",
                "position 0.125 \\, dist 1: 0.7071 0.7071 0 0",
                "position 0 \\, dist 0.5: 0.75 0.5303 0 0.5303",
                "any position \\, dist 0: 0.5 0.5 0.5 0.5"]
    for i, line in enumerate(examples):  # the longer ones on the left
        law.text(40 + 370 * (i // 3), 264 + 20 * (i % 3), line, 52)
    law.text(20, 332, "Every move (val or dist) ramps each gain in a straight line from where it stands to its "
                      "new value. With a ramp of R samples the new gains are reached exactly on the (R + 1)th "
                      "sample.", 96)

    law.text(20, 384, "Loudness")
    law.text(20, 406, "Constant power holds on the circle only. From there to distance 0.5 the sum of the "
                      "squared gains stays between 0.93 and 1.16 (-0.3 to +0.6 dB) \\, but further in it "
                      "grows with the number of loudspeakers: at the centre it is N/4 \\, so 8 loudspeakers "
                      "sound 3 dB louder there than on the circle \\, 16 loudspeakers 6 dB \\, and 3 "
                      "loudspeakers 1.25 dB softer (2 loudspeakers: 1 at the centre \\, 1.125 at distance "
                      "0.5). Sum of the squared gains:", 96)
    columns = (20, 140, 290, 440)
    head, *rows = loudness_table()
    for x, cell in zip(columns, head):
        law.text(x, 500, cell)
    for row, cells in enumerate(rows):
        for x, cell in zip(columns, cells):
            law.text(x, 522 + 19 * row, cell)
    law.text(20, 646, "Where a range is given the sum depends on the position too. Lower the input towards "
                      "the centre where the rise matters.", 96)
    return law


def meta_lines(canvas, x, lines):
    """One comment a line, at Pd's default width of 60 characters (the
    package script reads DESCRIPTION from it as it stands): a line that
    wraps gets the room of two."""
    y = 10
    for line in lines:
        canvas.text(x, y, line)
        y += 20 * (1 + len(line) // 60) + 10


def meta():
    m = Canvas("#N canvas 700 100 480 350 META 0;")
    meta_lines(m, 12, [f"DESCRIPTION {DESCRIPTION}", f"KEYWORDS {KEYWORDS}", f"LICENSE {LICENSE}",
                       "VERSION @PROJECT_VERSION@", f"AUTHOR {AUTHOR}", "INLET_0 signal val dist line",
                       "INLET_1 float signal", "INLET_2 float signal", "INLET_3 float", "OUTLET_N signal"])
    return m


def meta_file():
    """The library's meta file, beside the help."""
    m = Canvas("#N canvas 20 20 480 200 META 1;")
    meta_lines(m, 10, ["NAME rondel~", f"AUTHOR {AUTHOR}", "VERSION @PROJECT_VERSION@", f"LICENSE {LICENSE}",
                       f"DESCRIPTION {DESCRIPTION}"])
    top = Canvas("#N canvas 20 20 420 200 10;")
    top.sub(m, 10, 10, "META")
    return top


def main_canvas():
    m = Canvas("#N canvas 200 40 700 725 12;")
    m.obj(26, 13, "rondel~")
    m.text(96, 14, f"- {DESCRIPTION}")
    m.sub(reference(), 480, 13, "reference")
    m.text(590, 14, "<= click")
    m.rule(46)
    m.text(30, 56, "[rondel~] sends its input to N outputs standing for N loudspeakers evenly placed around a "
                   "circle. Set where the sound is with a position on the circle (in turns) and a distance "
                   "from the centre. Every move ramps the gains over the ramp time \\, sample by sample \\, so "
                   "nothing clicks. A new object sits at position 0 on the circle: outlet 1 passes the input.", 88)

    # The signal runs straight down the left edge into the object; the
    # controls stand to the right and feed the other three inlets, each from
    # a number box in one row, so that every cord leaves its own box from
    # below and passes well under the boxes to its left.
    for x, title in ((30, "test sound"), (140, "position (turns)"), (420, "distance"), (570, "ramp (ms)")):
        m.text(x, 145, title)
    m.obj(30, 170, "osc~ 330", "osc")
    m.obj(30, 200, "*~ 0.1", "quiet")
    m.wire("osc", 0, "quiet", 0)
    level_stage(m, 90, 200, "quiet", "heard", 30)

    # position: a slider, and a sweep once round either way through [wrap]
    m.msg(140, 170, "0 \\, 1 4000", "cw")
    m.msg(230, 170, "0 \\, -1 4000", "ccw")
    m.obj(140, 205, "line 0 50", "sweep")
    m.obj(140, 232, "wrap", "wrap")
    m.text(230, 205, "one turn each way: negative positions act as 0 \\, so [wrap] keeps a sweep below 0 going "
                     "round", 25)
    m.obj(140, 268, slider(200), "pos")
    m.number(140, 295, 6, "posnum")
    for name in ("cw", "ccw"):
        m.wire(name, 0, "sweep", 0)
    m.wire("sweep", 0, "wrap", 0)
    m.wire("wrap", 0, "pos", 0)
    m.wire("pos", 0, "posnum", 0)

    # distance: starts on the circle, as the object does
    for i, (x, value) in enumerate(((420, "0"), (455, "0.5"), (504, "1"))):
        m.msg(x, 232, value, f"d{i}")
        m.wire(f"d{i}", 0, "dist", 0)
    m.obj(420, 268, slider(110, init_value=1), "dist")
    m.number(420, 295, 6, "distnum", 0, 1)
    m.wire("dist", 0, "distnum", 0)

    # ramp: shows the object's 50 ms from the start
    m.obj(570, 170, "loadbang", "lb")
    m.msg(570, 232, "50", "r50")
    m.msg(610, 232, "2000", "r2000")
    m.number(570, 295, 6, "ramp", 0, 10000)
    m.wire("lb", 0, "r50", 0)
    m.wire("r50", 0, "ramp", 0)
    m.wire("r2000", 0, "ramp", 0)

    m.obj(30, 395, "rondel~ 4", "r")
    m.wire("heard", 0, "r", 0)
    m.wire("posnum", 0, "r", 1)
    m.wire("distnum", 0, "r", 2)
    m.wire("ramp", 0, "r", 3)
    m.text(115, 398, "4 outputs: loudspeakers 1 to 4 at 0 \\, 1/4 \\, 1/2 and 3/4 turn", 60)

    # listening on a stereo card: a fold-down of the four loudspeakers, with
    # objects every Pd has ([output~] came with Pd 0.52)
    m.obj(30, 445, "dac~ 1 2", "out")
    for k, side in ((0, 0), (3, 0), (1, 1), (2, 1)):
        m.wire("r", k, "out", side)
    dsp_switch(m, 30, 478)
    m.text(30, 536, "to listen turn DSP on and raise the level. On two channels loudspeakers 1 and 4 play "
                    "left \\, 2 and 3 right. Four loudspeakers: [dac~ 1 2 3 4].", 88)

    # level of each loudspeaker, labelled with its number
    for k in range(4):
        x = 170 + 70 * k
        m.obj(x, 445, "env~", f"env{k}")
        m.number(x, 473, 5, f"lvl{k}")
        m.text(x - 13, 474, str(k + 1))
        m.wire("r", k, f"env{k}", 0)
        m.wire(f"env{k}", 0, f"lvl{k}", 0)
    m.text(460, 445, "level of loudspeakers 1 to 4 in dB (100 = full scale)", 28)

    # further pages, one row each
    pages = [(gain_law(), "gain-law", "how the gains are found \\, and why the centre is louder"),
             (multichannel_page(), "multichannel", "rondel~ -m N: one outlet of N channels (Pd 0.54 on)"),
             (signals_page(), "signals", "rondel~ -s N: position and distance as signals \\, turned by "
                                         "[phasor~] \\, swayed by [osc~]")]
    for i, (page, name, note) in enumerate(pages):
        y = 575 + 28 * i
        m.sub(page, 30, y, name)
        m.text(165, y + 1, note, 60)
    m.sub(meta(), 600, 603, "META")
    m.rule(668)
    m.text(20, 680, "see also:")
    for x, name in ((100, "wrap"), (145, "line~"), (195, "phasor~"), (260, "dac~")):
        m.obj(x, 679, name)
    m.text(330, 680, "updated for rondel~ @PROJECT_VERSION@ (Pd 0.51 or later)")
    return m


# Into help/ beside this script, or into the folder given (to compare).
out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent
out.joinpath("rondel~-help.pd.in").write_text("\n".join(main_canvas().render()) + "\n")
out.joinpath("rondel~-meta.pd.in").write_text("\n".join(meta_file().render()) + "\n")
out.joinpath(EXAMPLE).write_text("\n".join(example().render()) + "\n")
