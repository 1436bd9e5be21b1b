// Drives one object through any sequence of creation argument, messages and
// blocks decoded from the fuzzer's bytes, and checks after every step:
//  - with finite input, every output sample and every stored gain is finite;
//  - entries N … 15 of gains, starts, targets and steps stay 0;
//  - a ramp of length R lands exactly on its targets after R + 1 samples;
//  - the fast kernel, on a vector path the input picks, agrees bit for bit
//    with the plain per-sample routine: outputs, gains, starts, steps and
//    counter, with the input in its own buffer or in one of the outputs';
//    on the paths for double samples (Pd64), each output rounded to float
//    is the per-sample routine's.
//
// Built for speed as well as for checking: the buffers are allocated once,
// and the oracle and the checks (functions named check_* and the per-sample
// routine) are left out of the coverage instrumentation (see
// coverage-ignore.txt), so that the fuzzer's time goes to new inputs.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "controls.hpp"
#include "dispatch.hpp"
#include "object_model.hpp"

using namespace rondel;

namespace {

constexpr int kMaxBlock = 4096;

struct Bytes {
    const std::uint8_t* p;
    std::size_t n;
    bool empty() const { return n == 0; }
    std::uint8_t u8() { return n ? (--n, *p++) : 0; }
    std::uint32_t u32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(u8()) << (8 * i);
        return v;
    }
    float f32() { return std::bit_cast<float>(u32()); }
};

[[noreturn]] void fail(const char* what, int k, long i)
{
    std::fprintf(stderr, "rondel_fuzz: %s (entry/output %d, sample %ld)\n", what, k, i);
    std::abort();
}

// Buffers for one block, made once: the input, the fast kernel's outputs
// (one guard sample past each) and the per-sample routine's outputs.
struct Buffers {
    float input[kMaxBlock];
    float fast[kMaxOutputs][kMaxBlock + 1];
    float plain[kMaxOutputs][kMaxBlock];
    double wide_input[kMaxBlock];
    double wide[kMaxOutputs][kMaxBlock + 1];  ///< the double paths' outputs
};

constexpr std::uint64_t kWideGuard = 0x7ff8dead0000deadull;

[[gnu::noinline]] void fill_input(float* in, int len, std::uint32_t seed)
{
    std::uint32_t r = seed | 1;
    for (int i = 0; i < len; ++i) {
        r ^= r << 13, r ^= r >> 17, r ^= r << 5;
        const float v = std::bit_cast<float>(r);
        in[i] = std::isfinite(v) && std::fabs(v) < 1e30f ? v : static_cast<float>(r % 2001) / 1000.0f - 1.0f;
    }
}

[[gnu::noinline]] void check_state(const test::ObjectModel& x, const test::ObjectModel& y, int len)
{
    if (x.ramp.count != y.ramp.count || x.ramp.length != y.ramp.length)
        fail("counter differs from the per-sample routine", 0, len);
    const RampState &a = x.ramp, &b = y.ramp;
    if (std::memcmp(a.gain, b.gain, sizeof a.gain) || std::memcmp(a.start, b.start, sizeof a.start) ||
        std::memcmp(a.step, b.step, sizeof a.step))
        fail("state differs from the per-sample routine", 0, len);
    for (int k = 0; k < kMaxOutputs; ++k) {
        if (!std::isfinite(a.gain[k]) || !std::isfinite(a.step[k]))
            fail("gain or step not finite", k, len);
        if (k >= x.n_out && (a.gain[k] != 0 || a.start[k] != 0 || a.target[k] != 0 || a.step[k] != 0))
            fail("entry past N is not 0", k, len);
    }
}

[[gnu::noinline]] void check_outputs(const Buffers& b, int n_out, int len)
{
    for (int k = 0; k < n_out; ++k) {
        if (std::memcmp(b.fast[k], b.plain[k], sizeof(float) * len) != 0)
            for (int i = 0; i < len; ++i)
                if (std::bit_cast<std::uint32_t>(b.fast[k][i]) != std::bit_cast<std::uint32_t>(b.plain[k][i]))
                    fail("output differs from the per-sample routine", k, i);
        bool finite = true;
        for (int i = 0; i < len; ++i)
            finite &= std::isfinite(b.fast[k][i]);
        if (!finite)
            fail("output not finite", k, len);
        if (std::bit_cast<std::uint32_t>(b.fast[k][len]) != 0x7fc0dead)
            fail("written past the block", k, len);
    }
}

[[gnu::noinline]] void check_wide_outputs(const Buffers& b, int n_out, int len)
{
    for (int k = 0; k < n_out; ++k) {
        for (int i = 0; i < len; ++i)
            if (std::bit_cast<std::uint32_t>(static_cast<float>(b.wide[k][i])) !=
                std::bit_cast<std::uint32_t>(b.plain[k][i]))
                fail("double output, rounded, differs from the per-sample routine", k, i);
        if (std::bit_cast<std::uint64_t>(b.wide[k][len]) != kWideGuard)
            fail("double path wrote past the block", k, len);
    }
}

[[gnu::noinline]] void check_landed(const test::ObjectModel& x, long since)
{
    for (int k = 0; k < x.n_out; ++k)
        if (std::bit_cast<std::uint32_t>(x.ramp.gain[k]) != std::bit_cast<std::uint32_t>(x.ramp.target[k]))
            fail("ramp did not land on its target after R + 1 samples", k, since);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<test::Path> paths = test::float_paths();
    static const std::vector<test::PathOf<double>> wide_paths = test::paths<double>();
    static Buffers* b = new Buffers;
    Bytes in{data, size};
    const float rate = 8000.0f + static_cast<float>(in.u8() % 8) * 11025.0f;
    test::ObjectModel x(in.f32(), rate);

    // Samples since the last restart and its length: the creation counts as one.
    long since = 0;
    long ramp_len = x.ramp.count;

    for (int steps = 0; !in.empty() && steps < 64; ++steps) {
        const std::uint8_t op = in.u8();
        switch (op % 4) {
        case 0:
        case 1: {
            const float f = in.f32();
            if (op % 4 == 0)
                x.val(f);
            else
                x.distance(f);
            since = 0;
            ramp_len = x.next_ramp;
            break;
        }
        case 2:
            if (op & 4) {
                // Time passes without a block being looked at: the counter
                // moves on as if that many samples had run, so that the
                // late samples of long ramps (j up to 2^31) are reached too.
                const std::uint32_t skip = in.u32();
                const std::uint32_t ahead = x.ramp.count >= 0 && skip > static_cast<std::uint32_t>(x.ramp.count)
                                                ? static_cast<std::uint32_t>(x.ramp.count) : skip;  // not past the snap
                x.ramp.count = static_cast<std::int32_t>(static_cast<std::uint32_t>(x.ramp.count) - ahead);
                since += ahead;
            } else if (op & 8) {
                // A DSP build at another rate: a running ramp goes on over
                // the time it had left, and must land after that many samples.
                const float dsp_rate = 8000.0f + static_cast<float>(in.u8() % 24) * 8000.0f;
                const bool running = x.ramp.running() && whole_rate(dsp_rate) != x.sr;
                x.rate(dsp_rate);
                if (running) {
                    since = 0;
                    ramp_len = x.ramp.count;
                }
                if (x.next_ramp < 0 || x.next_ramp > kMaxRamp ||
                    (running && (x.ramp.count < 0 || x.ramp.count != x.ramp.length)))
                    fail("ramp length out of range after a rate change", 0, x.next_ramp);
            } else {
                x.line(in.f32());
                if (x.next_ramp < 0 || x.next_ramp > kMaxRamp)
                    fail("ramp length out of range", 0, x.next_ramp);
            }
            break;
        default: {
            // 0 … 4096 samples, shorter ones as likely as longer ones on a
            // log scale: hosts mostly run blocks of 64, and every length
            // from 1 up still comes along.
            const int len = static_cast<int>((in.u8() | in.u8() << 8) % (kMaxBlock + 1)) >> (op >> 2 & 7);
            const int alias = static_cast<int>(in.u8() % (x.n_out + 1)) - 1;  // -1: own buffer
            const std::uint32_t seed = in.u32();
            const std::size_t pick = seed % (paths.size() + wide_paths.size());
            fill_input(b->input, len, seed);

            // The per-sample routine on a copy, the fast kernel on the object's state.
            test::ObjectModel y = x;
            float* plain[kMaxOutputs];
            float* fast[kMaxOutputs];
            for (int k = 0; k < x.n_out; ++k) {
                plain[k] = b->plain[k];
                fast[k] = b->fast[k];
                b->fast[k][len] = std::bit_cast<float>(0x7fc0dead);
            }
            RampState& r = y.ramp;
            reference::ramp_block(b->input, plain, y.n_out, len, r.gain, r.start, r.step, r.target, r.count, r.length);
            if (pick < paths.size()) {
                const float* fin = b->input;
                if (alias >= 0) {
                    std::memcpy(fast[alias], b->input, sizeof(float) * len);
                    fin = fast[alias];
                }
                (*paths[pick].routines)[x.n_out](fin, fast, len, x.ramp);
                check_state(x, y, len);
                check_outputs(*b, x.n_out, len);
            } else {
                double* wide[kMaxOutputs];
                for (int k = 0; k < x.n_out; ++k) {
                    wide[k] = b->wide[k];
                    b->wide[k][len] = std::bit_cast<double>(kWideGuard);
                }
                double* win = alias >= 0 ? wide[alias] : b->wide_input;
                for (int i = 0; i < len; ++i)
                    win[i] = b->input[i];
                (*wide_paths[pick - paths.size()].routines)[x.n_out](win, wide, len, x.ramp);
                check_state(x, y, len);
                check_wide_outputs(*b, x.n_out, len);
            }
            since += len;
            if (since > ramp_len)
                check_landed(x, since);
        }
        }
    }
    return 0;
}
