// Running the kernel's blocks on every vector path, for tests that check
// gains: constant input 1 makes each output sample that output's gain.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "dispatch.hpp"

namespace rondel::test {

/// One block of `len` samples of input 1 through `routines` for `n_out`
/// outputs from state `st`: each output's samples, its gains.
inline std::vector<std::vector<float>> gains_block(const BlockRoutines<float>& routines, int n_out, int len,
                                                   RampState& st)
{
    std::vector<float> in(len, 1.0f);
    std::vector<std::vector<float>> out(n_out, std::vector<float>(len));
    float* ptrs[kMaxOutputs];
    for (int k = 0; k < n_out; ++k)
        ptrs[k] = out[k].data();
    routines[n_out](in.data(), ptrs, len, st);
    return out;
}

/// Runs `body` once per float path this build has and this CPU runs, each named in a failure.
template <typename Body>
void on_every_path(Body body)
{
    for (const Path& p : float_paths()) {
        SCOPED_TRACE(simd_name(p.simd));
        body(p);
    }
}

}  // namespace rondel::test
