// A Pd patch written one box at a time: boxes are numbered in creation
// order, and a test names them by the numbers it is given, never by hand.
#pragma once

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace rondel::test {

/// The boxes and cords of one canvas.
class Canvas {
public:
    /// Adds a box ("obj", "msg", "floatatom" …) and returns its number.
    int add(const std::string& kind, const std::string& text)
    {
        body_ << "#X " << kind << " " << 10 + 5 * (count_ % 40) << " " << 10 + 20 * (count_ % 30)
              << (text.empty() ? "" : " ") << text << ";\n";
        return count_++;
    }
    int obj(const std::string& text) { return add("obj", text); }
    int msg(const std::string& text) { return add("msg", text); }
    void connect(int from, int outlet, int to, int inlet)
    {
        wires_ << "#X connect " << from << " " << outlet << " " << to << " " << inlet << ";\n";
    }
    /// Cords from outlet 0 of each box to inlet 0 of the next.
    void chain(std::initializer_list<int> boxes)
    {
        for (auto b = boxes.begin(); b + 1 < boxes.end(); ++b)
            connect(*b, 0, *(b + 1), 0);
    }
    /// Boxes and cords, for a canvas of one's own making (a subpatch).
    std::string text() const { return body_.str() + wires_.str(); }
    /// A whole patch file of this canvas.
    std::string patch() const { return "#N canvas 0 0 800 600 12;\n" + text(); }

    /// A loadbang that turns DSP on (`dsp` true) and, after `ms`, quits.
    /// Returns the loadbang's number.
    int quit_after(double ms, bool dsp = false)
    {
        const int lb = obj("loadbang");
        if (dsp)
            connect(lb, 0, msg("\\; pd dsp 1"), 0);
        const int later = obj("delay " + std::to_string(ms));
        connect(lb, 0, later, 0);
        connect(later, 0, msg("\\; pd quit"), 0);
        return lb;
    }

    /// After `samples` from `start` (a loadbang): the arrays written to a
    /// 32-bit float WAV file, then the host told to quit.
    void write_and_quit(int start, int samples, const std::string& wav, const std::vector<std::string>& arrays)
    {
        std::string write = "write -wave -bytes 4 " + wav;
        for (const std::string& a : arrays)
            write += " " + a;
        const int end = obj("delay " + std::to_string(samples) + " 1 samp");
        const int seq = obj("t b b");
        const int wmsg = msg(write);
        const int sf = obj("soundfiler");
        const int quit = msg("\\; pd quit");
        connect(start, 0, end, 0);
        connect(end, 0, seq, 0);
        connect(seq, 1, wmsg, 0);
        connect(wmsg, 0, sf, 0);
        connect(seq, 0, quit, 0);
    }

private:
    std::ostringstream body_, wires_;
    int count_ = 0;
};

/// The clock of a session played one sample a tick: from `loadbang` on, a
/// [metro] every `tick` samples first sends t - 1, the index of the tick
/// before, to [s index], then bangs [s tick].
inline void tick_clock(Canvas& top, int loadbang, int tick)
{
    const int metro = top.obj("metro " + std::to_string(tick) + " 1 samp");
    const int order = top.obj("t b b");
    const int count = top.obj("f"), next = top.obj("+ 1"), index = top.obj("- 1");
    top.chain({loadbang, metro, order});
    top.connect(order, 1, count, 0);
    top.chain({count, next});
    top.connect(next, 0, count, 1);
    top.chain({count, index, top.obj("s index")});
    top.connect(order, 0, top.obj("s tick"), 0);
}

}  // namespace rondel::test
