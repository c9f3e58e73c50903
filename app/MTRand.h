// The Mersenne Twister MT19937 in its 1998 reference form: the state is filled
// by repeated multiplication by 69069 from the seed. Recorded demos replay the
// game exactly only if this sequence never changes, so neither the seeding nor
// the tempering may be "modernised".
#pragma once

#include <cstdint>

namespace Kesto {

/// The Mersenne Twister MT19937 in its 1998 reference form: the state is
/// filled by repeated multiplication by 69069 from the seed. Recorded demos
/// replay the game exactly only if this sequence never changes.
class MTRand {
public:
    /// The seed of a generator made without one.
    static constexpr uint32_t kDefaultSeed = 4357;

    MTRand() { SRand(kDefaultSeed); }
    /// A generator seeded with `seed`.
    explicit MTRand(uint32_t seed) { SRand(seed); }

    /// Starts the sequence again from `seed`.
    void SRand(uint32_t seed);
    /// The next tempered 32-bit output.
    uint32_t NextU32();
    /// The next output with its top bit cleared: 0..0x7FFFFFFF.
    int Next() { return static_cast<int>(NextU32() & 0x7FFFFFFFu); }

private:
    static constexpr int N = 624;
    static constexpr int M = 397;
    uint32_t state[N];
    int index = N;
};

/// The one shared generator of the program. The game draws from it only in
/// updates, so a demo that reseeds it replays the same game.
///@{
int NextRandom();
void SeedRandom(uint32_t seed);
///@}
/// Numbers drawn from the shared generator since it was last seeded: where in
/// its sequence a run is, for the demo's state check.
uint64_t RandomDrawCount();

}  // namespace Kesto
