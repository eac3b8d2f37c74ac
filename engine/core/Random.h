#pragma once
// The engine's random numbers for gameplay and looks (never for secrets). Seeded: tests repeat exactly.

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(std::uint64_t seed = 0);        // 0: seeded from std::random_device
    int Range(int min, int max_exclusive);          // min..max_exclusive-1; min when the range is empty
    float Range(float min, float max);              // min..max
    double Unit();                                  // 0..1
    void Seed(std::uint64_t seed);
    std::uint64_t SeedUsed() const { return seed_; }

private:
    std::uint64_t seed_;
    std::mt19937_64 gen_;
};

}  // namespace engine
