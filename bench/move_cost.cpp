// What one move costs on the control path, as the object's `val` does it:
// the targets of the new position and the restart of the ramp. Run under
// callgrind by scripts/move_cost.sh, which counts the instructions of
// moves() and divides by the number of moves.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "rondel.hpp"

namespace {

constexpr int kMoves = 10000;

rondel::Rondel object;

// Positions spread over one turn, every fourth move inside the circle.
[[gnu::noinline]] void moves()
{
    std::uint32_t s = 12345;
    for (int i = 0; i < kMoves; ++i) {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        object.dist = i % 4 == 0 ? 0.5f : 1.0f;
        object.val(static_cast<float>(s >> 8) * 0x1p-24f);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 8;
    if (n < 2 || n > rondel::kMaxOutputs)
        return 2;
    object.init(n, 44100);
    moves();
    std::printf("%d moves of %d outputs\n", kMoves, n);
    return 0;
}
