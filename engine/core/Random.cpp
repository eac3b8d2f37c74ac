/*
 * Wraps a 64-bit Mersenne Twister whose whole sequence follows from one seed, kept so that a run
 * can be repeated.
 */
#include "engine/core/Random.h"

namespace engine {
namespace {

std::uint64_t FreshSeed() {
    std::random_device rd;
    std::uint64_t s = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    // Zero asks for a fresh seed, so it must not come out as one: passing it back would not repeat
    // the run.
    return s == 0 ? 1 : s;
}

}  // namespace

Random::Random(std::uint64_t seed) : seed_(seed == 0 ? FreshSeed() : seed), gen_(seed_) {}

void Random::Seed(std::uint64_t seed) {
    seed_ = seed == 0 ? FreshSeed() : seed;
    gen_.seed(seed_);
}

int Random::Range(int min, int max_exclusive) {
    if (max_exclusive <= min) return min;
    // The distribution includes both ends: Range(0, 6) gives 0 to 5.
    return std::uniform_int_distribution<int>(min, max_exclusive - 1)(gen_);
}

float Random::Range(float min, float max) {
    // Written this way round so that a NaN bound also returns min.
    if (!(max > min)) return min;
    return std::uniform_real_distribution<float>(min, max)(gen_);
}

double Random::Unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(gen_); }

}  // namespace engine
