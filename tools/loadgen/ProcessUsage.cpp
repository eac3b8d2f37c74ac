/*
 * Samples what the kernel reports about a process and lifts this process's descriptor limit.
 * ReadProcessUsage gives running totals, so a caller measures an interval by subtracting two
 * readings. A missing stat file fails the reading, while a missing status or task entry just
 * leaves its fields at zero.
 */
#include "tools/loadgen/ProcessUsage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace loadgen {

std::optional<ProcessUsage> ReadProcessUsage(int pid, std::string* error) {
    const std::string dir = pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid);
    std::ifstream stat_file(dir + "/stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold spaces and ')': the fields start after the last ')'.
    const auto close = stat.rfind(')');
    // A file that could not be opened leaves `stat` empty and ends here too.
    if (close == std::string::npos) {
        if (error) *error = "cannot read " + dir + "/stat";
        return std::nullopt;
    }
    // Skips the ')' and the space after it, so that the first word read is field 3.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::stoull(field);
        if (n == 15) stime = std::stoull(field);
    }
    ProcessUsage usage;
    // The kernel counts in clock ticks: at 100 ticks per second, 250 ticks are 2.5 s.
    usage.cpu_seconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));

    std::ifstream status(dir + "/status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream words(line);
        std::string key;
        std::int64_t kb = 0;
        words >> key >> kb;
        if (key == "VmRSS:") usage.rss_kb = kb;
        if (key == "VmHWM:") usage.hwm_kb = kb;
    }

    // The process's own status counts its first thread only: add up every thread's.
    std::error_code ec;
    // With `ec`, a task directory that cannot be opened gives an empty loop instead of an
    // exception. A thread that has ended takes its count with it, so a later sum can be smaller.
    for (const auto& task : std::filesystem::directory_iterator(dir + "/task", ec)) {
        std::ifstream task_status(task.path() / "status");
        while (std::getline(task_status, line)) {
            std::istringstream words(line);
            std::string key;
            std::int64_t count = 0;
            words >> key >> count;
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") usage.context_switches += count;
        }
    }
    return usage;
}

std::uint64_t RaiseDescriptorLimit(std::uint64_t* hard) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        if (hard) *hard = 0;
        return 0;
    }
    // A process may raise its soft limit up to the hard one without privileges. If setrlimit
    // fails, `limit` keeps the old value, so the return value is the limit in force.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (hard) *hard = limit.rlim_max;
    return limit.rlim_cur;
}

}  // namespace loadgen
