// A child process started by pid with its stdout and stderr on pipes, for tests that drive a real
// program (the server binary, a Node script). The destructor kills it, by its pid, if it still runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace servertest {

class ChildProcess {
public:
    // argv[0] is the program's path. Started() is false when it could not be started.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // The next line on stdout without its newline; nullopt at end of output or when the time runs out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // Waits for the exit and returns the exit code (128 + signal for a signal); nullopt on a timeout.
    // Everything left on stdout and stderr is collected meanwhile.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    void Signal(int signal_number);

    const std::string& Stderr() const { return stderr_text_; }
    const std::string& StdoutRest() const { return stdout_text_; }

    // Reads whatever output is there, waiting at most `timeout`; false when nothing came in time.
    bool Pump(std::chrono::milliseconds timeout);

private:

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string stdout_text_;   // read but not yet returned by ReadLine
    std::string stderr_text_;
    std::optional<int> exit_code_;
};

}  // namespace servertest
