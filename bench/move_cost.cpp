// What one move costs on the control path, as the object's `val` does it:
// the targets of the new position and the restart of the ramp. Run under
// callgrind by scripts/move_cost.sh, which counts the instructions of
// moves() and divides by the number of moves.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "controls.hpp"
#include "per_count.hpp"

namespace {

constexpr int kMoves = 10000;

float gain[rondel::kMaxOutputs], start[rondel::kMaxOutputs], target[rondel::kMaxOutputs];
double step[rondel::kMaxOutputs];
std::int32_t count, length;

// Positions spread over one turn, every fourth move inside the circle.
[[gnu::noinline]] void moves(int n)
{
    std::uint32_t s = 12345;
    const rondel::TargetRoutine targets = rondel::kTargetRoutines[n];
    for (int i = 0; i < kMoves; ++i) {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        targets(static_cast<float>(s >> 8) * 0x1p-24f, i % 4 == 0 ? 0.5f : 1.0f, target);
        rondel::restart_ramp({gain, start, step, target, &count, &length}, 2205, n);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 8;
    if (n < 2 || n > rondel::kMaxOutputs)
        return 2;
    moves(n);
    std::printf("%d moves of %d outputs\n", kMoves, n);
    return 0;
}
