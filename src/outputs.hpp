// How many outputs an object can have: the one bound every layer is built
// for (the gain law, the ramp state, the perform routines, the glue).
#pragma once

namespace rondel {

/// Highest number of loudspeakers (and outputs) an object can have.
constexpr int kMaxOutputs = 16;

}  // namespace rondel
