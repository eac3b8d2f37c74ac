/*
 * Counts latencies in buckets that widen with each power of two and reads percentiles back from
 * the counts. Index and Middle undo each other to within a bucket's width, so a change to one
 * needs the matching change in the other.
 */
#include "tools/loadgen/LatencyHistogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace loadgen {

int LatencyHistogram::Index(std::uint64_t micros) {
    if (micros < kLinear) return static_cast<int>(micros);
    const int msb = 63 - std::countl_zero(micros);   // 7 and up
    const int shift = msb - 6;                        // keeps the top seven bits: 64..127
    // 1000 has msb 9 and shift 3: 1000 >> 3 is 125, and the index is 128 + 2 * 64 + 61 = 317,
    // which Middle turns into 1004.
    return kLinear + (shift - 1) * kSubBuckets + static_cast<int>((micros >> shift) - kSubBuckets);
}

std::uint64_t LatencyHistogram::Middle(int index) {
    if (index < kLinear) return static_cast<std::uint64_t>(index);
    const int shift = (index - kLinear) / kSubBuckets + 1;
    const std::uint64_t mantissa = static_cast<std::uint64_t>((index - kLinear) % kSubBuckets + kSubBuckets);
    return (mantissa << shift) + ((std::uint64_t{1} << shift) >> 1);
}

void LatencyHistogram::Record(std::uint64_t micros) {
    ++buckets_[static_cast<std::size_t>(Index(micros))];
    ++count_;
    max_ = std::max(max_, micros);
}

void LatencyHistogram::Merge(const LatencyHistogram& other) {
    for (std::size_t i = 0; i < buckets_.size(); ++i) buckets_[i] += other.buckets_[i];
    count_ += other.count_;
    max_ = std::max(max_, other.max_);
}

std::uint64_t LatencyHistogram::Percentile(double fraction) const {
    if (count_ == 0) return 0;
    const double wanted = std::ceil(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(count_));
    // With a rank of 0, a fraction of 0 would match bucket 0 even when it is empty.
    const std::uint64_t rank = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(wanted));
    std::uint64_t seen = 0;
    for (int i = 0; i < kBuckets; ++i) {
        seen += buckets_[static_cast<std::size_t>(i)];
        // A middle can lie above the largest sample: a lone 1000 would read 1004 without the cap.
        if (seen >= rank) return std::min(Middle(i), max_);
    }
    return max_;
}

}  // namespace loadgen
