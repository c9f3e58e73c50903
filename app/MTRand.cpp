/*
 * Yields a repeatable stream of numbers: SRand fills the table, and NextU32 renews it as a block,
 * then hands out one scrambled word per call. The free functions share one generator and a draw
 * count that SeedRandom resets, so the same seed and count mean the same position.
 */
#include "app/MTRand.h"

namespace Kesto {

void MTRand::SRand(uint32_t seed) {
    state[0] = seed;
    for (int i = 1; i < N; ++i) state[i] = 69069u * state[i - 1];
    // Marks the table as used up, so the next draw renews it first.
    index = N;
}

uint32_t MTRand::NextU32() {
    constexpr uint32_t kMatrixA = 0x9908B0DFu;
    constexpr uint32_t kUpper = 0x80000000u;
    constexpr uint32_t kLower = 0x7FFFFFFFu;
    if (index >= N) {
        int k = 0;
        for (; k < N - M; ++k) {
            const uint32_t y = (state[k] & kUpper) | (state[k + 1] & kLower);
            state[k] = state[k + M] ^ (y >> 1) ^ ((y & 1u) != 0 ? kMatrixA : 0u);
        }
        // From k = 227 on, k + 397 would pass the end; k = 227 reads state[0], already renewed
        // above.
        for (; k < N - 1; ++k) {
            const uint32_t y = (state[k] & kUpper) | (state[k + 1] & kLower);
            state[k] = state[k + (M - N)] ^ (y >> 1) ^ ((y & 1u) != 0 ? kMatrixA : 0u);
        }
        const uint32_t y = (state[N - 1] & kUpper) | (state[0] & kLower);
        state[N - 1] = state[M - 1] ^ (y >> 1) ^ ((y & 1u) != 0 ? kMatrixA : 0u);
        index = 0;
    }
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

namespace {
MTRand& SharedGenerator() {
    static MTRand generator;
    return generator;
}
uint64_t& SharedDrawCount() {
    static uint64_t count = 0;
    return count;
}
}  // namespace

int NextRandom() {
    ++SharedDrawCount();
    return SharedGenerator().Next();
}
void SeedRandom(uint32_t seed) {
    SharedDrawCount() = 0;
    SharedGenerator().SRand(seed);
}

uint64_t RandomDrawCount() { return SharedDrawCount(); }

}  // namespace Kesto
