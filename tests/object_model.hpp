// The plug-in's own object with its blocks run by the plain per-sample ramp:
// the yardstick of the kernel's vector paths (fuzzer, sample types, the
// session through every path). Not a model of the object: what the object
// must give comes from tests/model/, written apart from src/.
#pragma once

#include <vector>

#include "reference_ramp.hpp"
#include "rondel.hpp"

namespace rondel::test {

/// One object's expected behaviour.
struct ObjectModel : Rondel {
    ObjectModel(float arg, float host_rate) { init(arg, host_rate); }

    /// Outputs for a block of input.
    template <typename Sample = float>
    std::vector<std::vector<Sample>> process(const std::vector<Sample>& in)
    {
        const int n = static_cast<int>(in.size());
        std::vector<std::vector<Sample>> out(n_out, std::vector<Sample>(n));
        Sample* ptrs[kMaxOutputs];
        for (int k = 0; k < n_out; ++k)
            ptrs[k] = out[k].data();
        reference::ramp_block(in.data(), ptrs, n_out, n, ramp.gain, ramp.start, ramp.step, ramp.target, ramp.count,
                              ramp.length);
        return out;
    }
};

}  // namespace rondel::test
