"""A Pd patch written one box at a time, for the scripts and the help: boxes
are numbered in creation order and may be named, so that cords name their
ends instead of counting boxes by hand. Import it from a script with
sys.path set to this folder."""


class Canvas:
    """The boxes and cords of one canvas; `header` is its "#N canvas" line."""

    def __init__(self, header="#N canvas 0 0 800 600 12;"):
        self.lines = [header]
        self.names = {}
        self.wires = []
        self.count = 0

    def add(self, line, name=None):
        """Adds a box (a "#X ..." line without its semicolon); returns its number."""
        self.lines.append(line + ";")
        if name:
            self.names[name] = self.count
        self.count += 1
        return self.count - 1

    def obj(self, x, y, text, name=None):
        return self.add(f"#X obj {x} {y} {text}", name)

    def msg(self, x, y, text, name=None):
        return self.add(f"#X msg {x} {y} {text}", name)

    def text(self, x, y, text, width=None):
        # A bare semicolon would end the comment and send the rest as a message.
        assert ";" not in text.replace("\\;", ""), text
        return self.add(f"#X text {x} {y} {text}" + (f", f {width}" if width else ""))

    def number(self, x, y, width, name=None, lo=0, hi=0):
        return self.add(f"#X floatatom {x} {y} {width} {lo} {hi} 0 - - - 0", name)

    def sub(self, canvas, x, y, name):
        """Embeds a subpatch canvas as one box; returns its number."""
        self.lines.extend(canvas.render())
        self.lines.append(f"#X restore {x} {y} pd {name};")
        self.count += 1
        return self.count - 1

    def wire(self, a, outlet, b, inlet):
        """A cord from box a's outlet to box b's inlet, boxes by name or number."""
        self.wires.append((a, outlet, b, inlet))

    def number_of(self, box):
        return self.names[box] if isinstance(box, str) else box

    def render(self):
        """The canvas's lines: its header, its boxes, then its cords."""
        out = list(self.lines)
        for a, o, b, i in self.wires:
            out.append(f"#X connect {self.number_of(a)} {o} {self.number_of(b)} {i};")
        return out

    def write(self, path):
        with open(path, "w") as f:
            f.write("\n".join(self.render()) + "\n")
