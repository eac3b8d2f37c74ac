// The computer players' random numbers: a small seeded generator (xoshiro256**), the same sequence on
// every machine for a seed, so a seeded match replays exactly.
#pragma once

#include <cstdint>

namespace bots {

class Rng {
public:
    explicit Rng(std::uint64_t seed = 1) { Seed(seed); }

    void Seed(std::uint64_t seed) {
        for (std::uint64_t& word : state_) {   // splitmix64 spreads the seed over the state
            seed += 0x9E3779B97F4A7C15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            word = z ^ (z >> 31);
        }
    }

    std::uint64_t Next() {
        const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = Rotl(state_[3], 45);
        return result;
    }

    // Uniform in 0..n-1; n must be positive. The multiply-shift bias is below 2^-32 for card counts.
    std::uint32_t Below(std::uint32_t n) {
        return static_cast<std::uint32_t>(((Next() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
    }

    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }   // [0, 1)

private:
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t state_[4] = {};
};

}  // namespace bots
