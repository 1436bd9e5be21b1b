// Test vectors every build of the plug-in must reproduce bit for bit: the
// Linux tests and the Windows run under Wine read them from here.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace rondel::test {

/// Targets of N loudspeakers for a position and a distance.
struct WorkedCase {
    int n;
    float pos;
    float dist;
    std::vector<float> expected;
};

// Expected values from the closed forms: sqrt(1 - s) and sqrt(s) on the
// circle, a·sqrt(1 - n·d·dist) inside it (a = dist/2 + 0.5), each the float
// nearest the exact value.
inline const std::vector<WorkedCase> kWorkedTargets = {
    {4, 0.0f, 1.0f, {1, 0, 0, 0}},
    {4, 1.0f, 1.0f, {1, 0, 0, 0}},
    {4, 0.125f, 1.0f, {0.70710677f, 0.70710677f, 0, 0}},
    {4, 0.375f, 1.0f, {0, 0.70710677f, 0.70710677f, 0}},
    {4, 0.875f, 1.0f, {0.70710677f, 0, 0, 0.70710677f}},
    {4, 0.1f, 1.0f, {0.77459663f, 0.63245553f, 0, 0}},
    {4, 0.25f, 1.0f, {0, 1, 0, 0}},
    {4, 1.25f, 1.0f, {0, 1, 0, 0}},
    {4, 1000.25f, 1.0f, {0, 1, 0, 0}},
    {4, 0.0f, 0.5f, {0.75f, 0.53033006f, 0, 0.53033006f}},
    {4, 0.0f, 0.25f, {0.625f, 0.5412659f, 0.44194174f, 0.5412659f}},
    {8, 0.0f, 0.25f, {0.625f, 0.5412659f, 0.44194174f, 0.3125f, 0, 0.3125f, 0.44194174f, 0.5412659f}},
    {8, 0.0625f, 1.0f, {0.70710677f, 0.70710677f, 0, 0, 0, 0, 0, 0}},
    {3, 0.3f, 0.0f, {0.5f, 0.5f, 0.5f}},
    {6, 0.77f, 0.0f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {16, 12.5f, 0.0f, std::vector<float>(16, 0.5f)},
    {2, 0.0f, 1.0f, {1, 0}},
    {2, 0.5f, 1.0f, {0, 1}},
    {2, 0.25f, 1.0f, {0.70710677f, 0.70710677f}},
    {2, 0.75f, 1.0f, {0.70710677f, 0.70710677f}},
    {2, 0.125f, 1.0f, {0.86602539f, 0.5f}},
    {2, 0.0f, 0.5f, {0.86602539f, 0.61237246f}},
    {2, 0.3f, 0.0f, {0.70710677f, 0.70710677f}},
    // Edge residue of a source on a loudspeaker: the neighbours' line value
    // rounds to 2^-24; position 1 is position 0.
    {5, 0.0f, 1.0f, {1, 0x1p-12f, 0, 0, 0x1p-12f}},
    {5, 1.0f, 1.0f, {1, 0x1p-12f, 0, 0, 0x1p-12f}},
};

/// One step of a session with an object: a message, a float to a right
/// inlet, a block, or DSP switched off or on (between two samples: the host
/// runs the object's dsp method again, at the same rate).
struct Step {
    enum Kind { kVal, kDist, kLine, kValInlet, kDistInlet, kLineInlet, kBlock, kDspOff, kDspOn } kind;
    float value;  ///< the message's float, or the block length
};

/// Creation arguments the session runs with, one object each.
inline const std::vector<float> kSessionArguments = {2, 3.7f, 5, 8, 13, 16.5f};

/// The session: moves, ramp times, odd values and blocks of many lengths;
/// then, jumping (line 0) with one sample each, every position next to a
/// loudspeaker or a halfway point between two for N = 2, 3, 5, 8 and 16, each
/// at a distance of another range (0, inside 0.5, 0.5, between 0.5 and 1, 1,
/// above 1, negative, NaN); then ramps across blocks and across DSP switched
/// off and on, restarted part way, one of them while DSP is off.
inline std::vector<Step> session()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Step> steps = {
        {Step::kBlock, 64},       {Step::kValInlet, 0.3f},  {Step::kBlock, 100},      {Step::kDist, 0.5f},
        {Step::kBlock, 37},       {Step::kLineInlet, 10},   {Step::kVal, 0.9f},       {Step::kBlock, 512},
        {Step::kVal, -1},         {Step::kLine, 0},         {Step::kDist, nan},       {Step::kBlock, 1},
        {Step::kVal, inf},        {Step::kBlock, 64},       {Step::kLine, 3050},      {Step::kDistInlet, 0.25f},
        {Step::kBlock, 1024},     {Step::kBlock, 1024},     {Step::kLine, -5},        {Step::kVal, 0.7f},
        {Step::kBlock, 3},        {Step::kVal, 1000.25f},   {Step::kBlock, 0},        {Step::kBlock, 2048},
        {Step::kLine, 7.5f},      {Step::kDist, 1},         {Step::kVal, 0.55f},      {Step::kBlock, 200},
        {Step::kDistInlet, 0.1f}, {Step::kBlock, 4096},
    };
    const float distances[] = {0.0f,  0.3f, 0.5f,  0.7f, 0.95f,       1.0f, 1.5f, -0.25f,
                               0.99999994f, 0.1f, nan, 0.5000001f, -2.0f, 0.9f, 0.4999999f};
    steps.push_back({Step::kLine, 0});
    // No integer division here: the ARMv6 session links no library that has it.
    std::size_t d = 0;  // the distance, cycling through the list
    int inlet = 0;      // every third val through its inlet, cycling 0, 1, 2
    for (int twice_n : {4, 6, 10, 16, 32})
        for (int i = 0; i < twice_n; ++i) {
            const double quarters = 4.0 * i / twice_n;
            if (twice_n != 4 && quarters == static_cast<double>(static_cast<int>(quarters)))
                continue;  // a quarter turn: N = 2's points
            if (twice_n == 32 && (i & 1) == 0)
                continue;  // N = 8's points
            const float x = static_cast<float>(static_cast<double>(i) / twice_n);
            for (int ulps : {0, 1, -1}) {
                if (x == 0.0f && ulps < 0)
                    continue;
                std::uint32_t b;  // the float ulps steps from x
                __builtin_memcpy(&b, &x, sizeof b);
                b += static_cast<std::uint32_t>(ulps);
                float p;
                __builtin_memcpy(&p, &b, sizeof p);
                steps.push_back({d & 1 ? Step::kDist : Step::kDistInlet, distances[d]});
                steps.push_back({inlet ? Step::kVal : Step::kValInlet, p});
                steps.push_back({Step::kBlock, 1});
                if (++d == std::size(distances))
                    d = 0;
                if (++inlet == 3)
                    inlet = 0;
            }
        }
    // Ramps of 220 samples across blocks of 64, 37 and 300 and across DSP
    // off and on; restarted part way, once while DSP is off.
    const Step ramps[] = {
        {Step::kLine, 5},     {Step::kDist, 0.6f},  {Step::kVal, 0.2f},   {Step::kBlock, 64},   {Step::kBlock, 37},
        {Step::kDspOff, 0},   {Step::kVal, 0.45f},  {Step::kDspOn, 0},    {Step::kBlock, 64},   {Step::kDspOff, 0},
        {Step::kDspOn, 0},    {Step::kBlock, 300},  {Step::kDist, -0.1f}, {Step::kBlock, 64},   {Step::kDspOff, 0},
        {Step::kDspOn, 0},    {Step::kDist, 0.8f},  {Step::kBlock, 150},  {Step::kBlock, 100},
    };
    steps.insert(steps.end(), std::begin(ramps), std::end(ramps));
    return steps;
}

/// The session's input: the same pseudo-random samples in [-1, 1) on every build.
inline std::vector<float> session_input(int length, std::uint32_t& state)
{
    std::vector<float> in(length);
    for (float& s : in) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        s = static_cast<float>(state >> 8) * 0x1p-23f - 1.0f;
    }
    return in;
}

/// Digest of output samples, bit for bit (FNV-1a over their 32-bit patterns).
struct Digest {
    std::uint64_t value = 14695981039346656037ull;
    void add(float f)
    {
        std::uint32_t bits;
        static_assert(sizeof bits == sizeof f);
        __builtin_memcpy(&bits, &f, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            value ^= (bits >> (8 * i)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
};

/// What every build gives for the session at 44100 Hz, all objects' outputs
/// in order: tests/session_digest.txt, which the build passes in.
inline constexpr std::uint64_t kSessionDigest = RONDEL_SESSION_DIGEST;

}  // namespace rondel::test
