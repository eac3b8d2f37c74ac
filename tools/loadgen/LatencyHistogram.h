// Latencies in microseconds, kept in log-linear buckets: exact below 128 us, then 64 buckets per power of
// two (under 1.6 % error), so that millions of samples take a fixed few kilobytes. The maximum is exact.
#pragma once

#include <array>
#include <cstdint>

namespace loadgen {

class LatencyHistogram {
public:
    void Record(std::uint64_t micros);
    void Merge(const LatencyHistogram& other);

    std::uint64_t Count() const { return count_; }
    std::uint64_t Max() const { return max_; }
    // The smallest recorded value that at least `fraction` (0..1] of the samples do not exceed, as the
    // middle of its bucket (the exact maximum for the top bucket). 0 when empty.
    std::uint64_t Percentile(double fraction) const;

private:
    static constexpr int kLinear = 128;
    static constexpr int kSubBuckets = 64;
    static constexpr int kBuckets = kLinear + 58 * kSubBuckets;   // covers every 64-bit value

    static int Index(std::uint64_t micros);
    static std::uint64_t Middle(int index);

    std::array<std::uint64_t, kBuckets> buckets_{};
    std::uint64_t count_ = 0;
    std::uint64_t max_ = 0;
};

}  // namespace loadgen
