// pd, as far as the in-host tests use it, on libpd: the project's in-host
// tests (host_tests with RONDEL_PD naming this program) run unchanged inside
// the Pd that apps embed, loading the plug-in from a folder the way an app
// adds a search path.
//
// Takes: -nogui -nosound -batch -noprefs -stderr -nrt (all as it does
// anyway: no GUI, no sound card, as fast as the CPU allows, console on
// stderr), -verbose, -r RATE, -path DIR, -open FILE, -send MESSAGE,
// -version. Runs 64-sample ticks through libpd_process_float (or, built for
// libpd64, libpd_process_double) until the patch says "pd quit", which ends
// the process as in Pd.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "m_pd.h"
#include "z_libpd.h"

namespace {

void print_to_stderr(const char* s)
{
    std::fputs(s, stderr);
    std::fflush(stderr);
}

[[noreturn]] void usage(const char* what)
{
    std::fprintf(stderr, "pd_libpd: %s\nusage: pd_libpd [-nogui -nosound -batch -noprefs -stderr -nrt -verbose] "
                         "[-r RATE] [-path DIR]... [-open FILE]... [-send MESSAGE]... | -version\n",
                 what);
    std::exit(2);
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    int rate = 44100;
    bool verbose = false;
    std::vector<std::string> paths, files, sends;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage((a + " needs a value").c_str());
            return argv[++i];
        };
        if (a == "-nogui" || a == "-nosound" || a == "-batch" || a == "-noprefs" || a == "-stderr" || a == "-nrt")
            continue;
        if (a == "-version") {
            int major = 0, minor = 0, bugfix = 0;
            sys_getversion(&major, &minor, &bugfix);
            std::printf("Pd-%d.%d.%d (libpd, %d-bit floats)\n", major, minor, bugfix, PD_FLOATSIZE);
            return 0;
        }
        if (a == "-verbose")
            verbose = true;
        else if (a == "-r")
            rate = std::atoi(value().c_str());
        else if (a == "-path")
            paths.push_back(value());
        else if (a == "-open")
            files.push_back(value());
        else if (a == "-send")
            sends.push_back(value());
        else
            usage(("unknown flag " + a).c_str());
    }

    libpd_set_printhook(print_to_stderr);
    libpd_init();
    libpd_set_printhook(print_to_stderr);
    libpd_set_verbose(verbose);
    const int channels = 2;
    libpd_init_audio(channels, channels, rate);
    for (const std::string& p : paths)
        libpd_add_to_search_path(p.c_str());
    for (const std::string& f : files)
        if (!libpd_openfile(name_of(f).c_str(), folder_of(f).c_str()))
            std::fprintf(stderr, "%s: can't open\n", f.c_str());
    // As pd's -send: "receiver message ...", several separated by semicolons.
    for (const std::string& s : sends) {
        t_binbuf* b = binbuf_new();
        binbuf_text(b, s.c_str(), s.size());
        binbuf_eval(b, nullptr, 0, nullptr);
        binbuf_free(b);
    }
    std::vector<t_sample> in(static_cast<std::size_t>(libpd_blocksize() * channels)), out(in.size());
    for (;;) {
#if PD_FLOATSIZE == 64
        libpd_process_double(1, in.data(), out.data());
#else
        libpd_process_float(1, in.data(), out.data());
#endif
    }
}
