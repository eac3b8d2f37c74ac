// CPU time and memory of a process, read from /proc (Linux only).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace loadgen {

struct ProcessUsage {
    double cpu_seconds = 0;      // user + system time so far, all threads (/proc/<pid>/stat utime + stime)
    std::int64_t rss_kb = 0;     // resident set now (VmRSS)
    std::int64_t hwm_kb = 0;     // the resident set's peak (VmHWM)
    std::int64_t context_switches = 0;   // voluntary and involuntary, summed over the threads alive now
};

// `pid` 0 reads this process. nullopt when the process is gone or /proc cannot be read.
std::optional<ProcessUsage> ReadProcessUsage(int pid, std::string* error = nullptr);

// Raises this process's soft limit of open descriptors to its hard limit. Returns the soft limit in
// force afterwards and stores the hard limit in `*hard`.
std::uint64_t RaiseDescriptorLimit(std::uint64_t* hard);

}  // namespace loadgen
