// rondel~ in libpd, as an app runs it:
//   session_libpd session PLUGIN_DIR     the shared session in one instance,
//                                        [rondel~ N] and [rondel~ -m N], and
//                                        the signal-rate session, [rondel~ -s N]
//                                        and [rondel~ -m -s N]
//   session_libpd threads K PLUGIN_DIR   K more instances, each on its own
//                                        thread, each playing the session and
//                                        moving objects of several N at the
//                                        same time as the others; everything
//                                        compared with one instance alone
// The plug-in is loaded from PLUGIN_DIR (libpd_add_to_search_path). Built
// with RONDEL_LINKED_IN, the object is linked into the program instead and
// set up with rondel_tilde_setup() after libpd_init(); PLUGIN_DIR is then
// left out, and no search path is added.
// Prints what it compared and "N passed, N failed"; exits 1 on any failure.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "libpd_host.hpp"

#ifdef RONDEL_LINKED_IN
extern "C" void rondel_tilde_setup(void);
#endif

namespace {

int passed = 0, failed = 0;

void check(bool ok, const std::string& what)
{
    (ok ? passed : failed)++;
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
}

void print_to_stderr(const char* s)
{
    std::fputs(s, stderr);
}

std::string hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
}

constexpr int kTicks = 700;  // 44800 samples, about a second

// One instance's work, in whatever thread runs it.
struct Run {
    t_pdinstance* instance = nullptr;
    int who = 0;
    std::string dir;
    rondel::libpd::SessionResult session[2];  // without, with -m
    rondel::libpd::SessionResult signal[2];   // -s without, with -m
    std::vector<std::vector<t_sample>> moves;
    std::string error;
    rondel::libpd::Capture capture;

    void operator()()
    {
        libpd_set_instance(instance);
        for (int multi = 0; multi < 2; ++multi) {
            session[multi] = rondel::libpd::play_session(dir, multi);
            signal[multi] = rondel::libpd::play_signal_session(dir, multi);
        }
        moves = rondel::libpd::play_moves(dir, who, kTicks, capture, error);
    }
};

std::size_t samples_in(const std::vector<std::vector<t_sample>>& channels)
{
    std::size_t n = 0;
    for (const auto& c : channels)
        n += c.size();
    return n;
}

bool same_bits(const std::vector<std::vector<t_sample>>& a, const std::vector<std::vector<t_sample>>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].size() != b[k].size() ||
            (!a[k].empty() && std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(t_sample)) != 0))
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
#ifdef RONDEL_LINKED_IN
    const int plugin_args = 0;
#else
    const int plugin_args = 1;
#endif
    const std::string mode = argc > 1 ? argv[1] : "";
    const int threads = mode == "threads" && argc > 2 ? std::atoi(argv[2]) : 0;
    const int want = mode == "threads" ? 3 + plugin_args : 2 + plugin_args;
    if ((mode != "session" && mode != "threads") || argc != want || (mode == "threads" && threads < 1)) {
        std::fprintf(stderr, "usage: %s session%s | threads K%s\n", argv[0], plugin_args ? " PLUGIN_DIR" : "",
                     plugin_args ? " PLUGIN_DIR" : "");
        return 2;
    }

    libpd_set_printhook(print_to_stderr);
    libpd_init();
    libpd_set_printhook(print_to_stderr);
    rondel::libpd::tap_setup();
#ifdef RONDEL_LINKED_IN
    rondel_tilde_setup();
#else
    libpd_add_to_search_path(argv[argc - 1]);
#endif

    char tmpl[] = "/tmp/rondel-libpd-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 2;
    }
    const std::string scratch = tmpl;

    // One instance alone: the main one.
    std::vector<Run> runs(static_cast<std::size_t>(threads) + 1);
    runs[0].instance = libpd_this_instance();
    for (std::size_t i = 1; i < runs.size(); ++i) {
        // Made here, one after the other; each then runs on its own thread.
        runs[i].instance = libpd_new_instance();
        libpd_set_instance(runs[i].instance);
        libpd_set_printhook(print_to_stderr);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        r.who = mode == "threads" ? static_cast<int>(i == 0 ? 0 : i - 1) : 0;
        r.dir = scratch + "/" + std::to_string(i);
        fs::create_directories(r.dir);
        libpd_set_instance(r.instance);
        // Loading the plug-in (its setup, once per process) happens at the
        // first [rondel~] of any instance: done here before any thread starts.
        rondel::libpd::start_dsp();
    }
    libpd_set_instance(runs[0].instance);

    const char* floats = PD_FLOATSIZE == 64 ? "libpd64" : "libpd";
    std::printf("%s %s, %d instance(s) besides the main one\n", floats,
#ifdef RONDEL_LINKED_IN
                "with rondel~ linked in",
#else
                "with rondel~ loaded from a folder",
#endif
                threads);

    // The single-instance run: the session, then each instance's moves in turn.
    runs[0]();
    const auto& alone = runs[0];
    for (int multi = 0; multi < 2; ++multi) {
        const auto& s = alone.session[multi];
        std::printf("session digest: %s%s\n", hex(s.digest).c_str(), multi ? " with -m" : "");
        check(s.error.empty() && s.digest == rondel::test::kSessionDigest,
              std::string("session of [rondel~ ") + (multi ? "-m " : "") + "N] gives " + hex(s.digest) +
                  (s.error.empty() ? "" : " (" + s.error + ")"));
    }
    for (int multi = 0; multi < 2; ++multi) {
        const auto& s = alone.signal[multi];
        std::printf("signal digest: %s%s\n", hex(s.digest).c_str(), multi ? " with -m -s" : " with -s");
        check(s.error.empty() && s.digest == rondel::test::kSignalDigest,
              std::string("signal-rate session of [rondel~ ") + (multi ? "-m " : "") + "-s N] gives " +
                  hex(s.digest) + (s.error.empty() ? "" : " (" + s.error + ")"));
    }
    check(alone.error.empty(), "moves in one instance: " + std::to_string(samples_in(alone.moves)) + " samples" +
                                 alone.error);

    if (threads > 0) {
        std::vector<std::vector<std::vector<t_sample>>> single(runs.size());
        for (std::size_t i = 1; i < runs.size(); ++i) {
            std::string error;
            single[i] = rondel::libpd::play_moves(alone.dir, runs[i].who, kTicks, runs[0].capture, error);
            check(error.empty(), "instance " + std::to_string(runs[i].who) + "'s moves alone" + error);
        }
        std::vector<std::thread> pool;
        for (std::size_t i = 1; i < runs.size(); ++i)
            pool.emplace_back(std::ref(runs[i]));
        for (auto& t : pool)
            t.join();
        std::size_t compared = 0;
        for (std::size_t i = 1; i < runs.size(); ++i) {
            const Run& r = runs[i];
            const std::string name = "instance " + std::to_string(r.who) + " on its own thread";
            for (int multi = 0; multi < 2; ++multi) {
                check(r.session[multi].error.empty() && r.session[multi].digest == rondel::test::kSessionDigest,
                      name + ": session" + (multi ? " with -m" : "") + " gives " + hex(r.session[multi].digest) +
                          r.session[multi].error);
                check(r.signal[multi].error.empty() && r.signal[multi].digest == rondel::test::kSignalDigest,
                      name + ": signal-rate session" + (multi ? " with -m -s" : " with -s") + " gives " +
                          hex(r.signal[multi].digest) + r.signal[multi].error);
            }
            check(r.error.empty() && same_bits(r.moves, single[i]),
                  name + ": " + std::to_string(samples_in(r.moves)) + " samples of moves, bit for bit as alone" +
                      r.error);
            compared += samples_in(r.moves);
        }
        // Two instances with different moves must differ, or the comparison says nothing.
        if (runs.size() > 2)
            check(!same_bits(single[1], single[2]), "instances 0 and 1 move differently");
        std::printf("threads: %d instances on %d threads, %zu samples of moves compared bit for bit, "
                    "and %d sessions\n",
                    threads, threads, compared, 4 * threads);
    }

    libpd_set_instance(runs[0].instance);
    for (std::size_t i = 1; i < runs.size(); ++i)
        libpd_free_instance(runs[i].instance);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
