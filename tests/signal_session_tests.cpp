// The signal-rate session (signal_session.hpp): the law worked out sample by
// sample gives tests/signal_digest.txt, and so does the kernel on every
// vector path, in blocks of many lengths, with the input sharing an output's
// buffer, for float and double samples.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dispatch.hpp"
#include "signal_session.hpp"

using namespace rondel;
using namespace rondel::test;

namespace {

// The rule the session's odd positions rely on, from the worked examples.
TEST(SignalSession, WrappedPositionOfWorkedExamples)
{
    const std::pair<float, float> cases[] = {
        {-0.25f, 0.75f}, {-1e-10f, 0.0f}, {-0.0f, 0.0f}, {2.25f, 0.25f}, {-3.875f, 0.125f},
        {0x1p23f, 0.0f}, {-0x1p23f, 0.0f}, {8388607.5f, 0.5f}, {-8388607.5f, 0.5f},
        {-0x1p-25f, 0.0f},                  // 1 - 2^-25 rounds (to even) up to 1, which is 0
        {-0x1.000002p-25f, 0x1.fffffep-1f},  // just past halfway: rounds down
        {std::nanf(""), 0.0f}, {INFINITY, 0.0f}, {-INFINITY, 0.0f},
    };
    for (const auto& [p, want] : cases)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(wrapped_position(p)), std::bit_cast<std::uint32_t>(want)) << p;
}

TEST(SignalSession, LawGivesTheDigestAndEveryOutputIsFinite)
{
    bool finite = true;
    const std::uint64_t digest = signal_digest([&](int n, const SignalSession& s) {
        std::vector<std::vector<float>> out(n);
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < kSignalLength; ++i) {
                out[k].push_back(steered_sample(n, k, s.in[i], s.pos[i], s.dist[i]));
                finite = finite && std::isfinite(out[k].back());
            }
        return out;
    });
    EXPECT_TRUE(finite);
    EXPECT_EQ(digest, kSignalDigest) << std::hex << "0x" << digest;
}

// The session through steer_block of one path, in blocks of the lengths
// `blocks` cycles through, the input in output `k`'s buffer where `shared`.
template <typename Sample>
std::uint64_t kernel_digest(const SteerRoutines<Sample>& steer, bool shared)
{
    const int blocks[] = {64, 1, 37, 100, 3, 512, 0, 8, 1024, 7, 256};
    return signal_digest([&](int n, const SignalSession& s) {
        std::vector<std::vector<Sample>> wide(n, std::vector<Sample>(kSignalLength));
        std::vector<Sample> in(s.in.begin(), s.in.end()), pos(s.pos.begin(), s.pos.end()),
            dist(s.dist.begin(), s.dist.end());
        int at = 0;
        for (int b = 0; at < kSignalLength; ++b) {
            const int len = std::min(blocks[b % std::size(blocks)], kSignalLength - at);
            Sample* out[kMaxOutputs];
            for (int k = 0; k < n; ++k)
                out[k] = wide[k].data() + at;
            const Sample* from = in.data() + at;
            if (shared) {  // as the host may: the input already in the buffer of output b % n
                std::copy(from, from + len, out[b % n]);
                from = out[b % n];
            }
            steer[n](from, pos.data() + at, dist.data() + at, out, len);
            at += len;
        }
        std::vector<std::vector<float>> out(n);  // doubles rounded to float, as every row digests them
        for (int k = 0; k < n; ++k)
            out[k].assign(wide[k].begin(), wide[k].end());
        return out;
    });
}

template <typename Sample>
void check_kernel_digest()
{
    for (const auto& p : paths<Sample>())
        for (bool shared : {false, true}) {
            const std::uint64_t d = kernel_digest<Sample>(*p.steer, shared);
            EXPECT_EQ(d, kSignalDigest) << simd_name(p.simd) << (shared ? ", input in an output's buffer" : "")
                                        << std::hex << ": 0x" << d;
        }
}

TEST(SignalSession, KernelGivesTheDigestOnEveryPath) { check_kernel_digest<float>(); }
TEST(SignalSession, KernelGivesTheDigestOnEveryPathWithDoubleSamples) { check_kernel_digest<double>(); }

}  // namespace
