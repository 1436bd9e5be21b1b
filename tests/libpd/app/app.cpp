// The smallest app with rondel~ linked in: libpd_init(), the object's setup,
// a patch with [rondel~ 8] and [rondel~ -m 8] fed by a constant 1 after a
// move to the second loudspeaker (position 1/8, on the circle, no ramp),
// and a second of audio through libpd_process_float (or _double). Both
// objects must be made and give output 2 the whole gain and output 1 none.
// Prints "N passed, N failed".
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "m_pd.h"
#include "z_libpd.h"

extern "C" void rondel_tilde_setup(void);

namespace {
std::string console;
void keep(const char* s)
{
    console += s;
    std::fputs(s, stderr);
}
}  // namespace

int main()
{
    libpd_set_printhook(keep);
    libpd_init();
    libpd_set_printhook(keep);
    rondel_tilde_setup();
    char folder[] = "/tmp/rondel-app-XXXXXX";
    if (!mkdtemp(folder))
        return 2;
    const std::string patch = std::string(folder) + "/app.pd";
    // outputs 2 of each object (the plain one's outlet 1; -m: channel 1 of its
    // one outlet, split by snake~) to the app's two outputs
    if (FILE* f = std::fopen(patch.c_str(), "w")) {
        std::fputs("#N canvas 0 0 450 300 12;\n"
                   "#X obj 10 10 sig~ 1;\n"
                   "#X obj 10 40 rondel~ 8;\n"
                   "#X obj 200 40 rondel~ -m 8;\n"
                   "#X obj 200 70 snake~ out 8;\n"
                   "#X obj 10 120 dac~ 1 2;\n"
                   "#X msg 10 160 line 0 \\, dist 1 \\, val 0.125;\n"
                   "#X obj 10 190 loadbang;\n"
                   "#X connect 0 0 1 0;\n#X connect 0 0 2 0;\n#X connect 2 0 3 0;\n"
                   "#X connect 1 1 4 0;\n#X connect 3 1 4 1;\n"
                   "#X connect 6 0 5 0;\n#X connect 5 0 1 0;\n#X connect 5 0 2 0;\n",
                   f);
        std::fclose(f);
    }
    libpd_init_audio(0, 2, 44100);
    void* p = libpd_openfile("app.pd", folder);
    libpd_start_message(1);
    libpd_add_float(1);
    libpd_finish_message("pd", "dsp");
    const int ticks = 44100 / 64;
    std::vector<t_sample> in(64), out(static_cast<std::size_t>(2 * 64 * ticks));
#if PD_FLOATSIZE == 64
    libpd_process_double(ticks, in.data(), out.data());
#else
    libpd_process_float(ticks, in.data(), out.data());
#endif
    int passed = 0, failed = 0;
    auto check = [&](bool ok, const char* what) {
        (ok ? passed : failed)++;
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    };
    check(p != nullptr, "the patch opens");
    check(console.find("couldn't create") == std::string::npos, "[rondel~ 8] and [rondel~ -m 8] are made");
    bool whole = true;
    for (std::size_t i = 0; i < out.size(); ++i)
        whole = whole && out[i] == 1;
    check(whole, "output 2 of each object carries the whole input from the first sample");
    libpd_closefile(p);
    std::remove(patch.c_str());
    std::remove(folder);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
