#pragma once
// A child process for tests that drive a real program (a server, a client, a Node script). It is started
// by pid from an argv; its stdin, stdout and stderr are each inherited, /dev/null, a pipe or a file.
// Piped output is read with deadlines; the process is signalled by its own pid only and, when the
// object goes away while it still runs, stopped (SIGTERM, then SIGKILL) and reaped.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// `seconds` as a clock duration, for deadlines kept in floating-point seconds.
Clock::duration Seconds(double seconds);

enum class Stream {
    kInherit,   // this process's own
    kNull,      // /dev/null
    kPipe,      // stdin: Send and CloseInput; stdout and stderr: read by this object
    kFile,      // stdout and stderr only: the file in ChildOptions, truncated first
};

struct ChildOptions {
    Stream in = Stream::kInherit;
    Stream out = Stream::kPipe;
    Stream err = Stream::kInherit;
    std::filesystem::path out_file;
    std::filesystem::path err_file;
    // "NAME=value" entries that replace or add to the inherited environment.
    std::vector<std::string> env;
    // How long the destructor waits after SIGTERM before SIGKILL; zero sends SIGKILL at once.
    std::chrono::milliseconds stop_grace{0};
};

// stdin from /dev/null, stdout and stderr both read by the object.
ChildOptions CaptureOutput();

class ChildProcess {
public:
    // argv[0] is the program, looked up on PATH when it has no slash. Started() is false when it could
    // not be started.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ChildProcess(const std::vector<std::string>& argv, ChildOptions options);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // True while it has been started and has not been reaped.
    bool Running();

    // Writes `line` and a newline to its stdin; false when that failed or stdin is not a pipe.
    bool Send(const std::string& line);
    void CloseInput();

    // The next stdout line without its newline; nullopt at the end of output or at the deadline.
    std::optional<std::string> ReadLine(Clock::time_point deadline);
    std::optional<std::string> ReadLine(Clock::duration timeout) { return ReadLine(Clock::now() + timeout); }
    // Everything on stdout up to its end (and what ReadLine had not returned yet) into `all`; false when
    // the deadline came first.
    bool ReadToEnd(Clock::time_point deadline, std::string* all);
    // Reads whatever piped output is there, waiting at most `timeout`; false when nothing came in time.
    bool Pump(Clock::duration timeout);

    // What came on stderr so far, and what came on stdout that ReadLine has not returned.
    const std::string& Stderr() const { return stderr_text_; }
    const std::string& StdoutRest() const { return stdout_text_; }

    // The exit code once it has exited (128 + the signal when a signal ended it), waiting until the
    // deadline; nullopt when it still runs then. Piped output is collected meanwhile.
    std::optional<int> Wait(Clock::time_point deadline);
    std::optional<int> Wait(Clock::duration timeout) { return Wait(Clock::now() + timeout); }
    // Sends `signal_number` to this pid, if it still runs.
    void Signal(int signal_number);
    // SIGTERM, then SIGKILL when it has not exited within `grace` (at once for zero); returns the exit code.
    std::optional<int> Stop(Clock::duration grace);

private:
    void Release();
    bool Reap(bool block);

    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string stdout_text_;   // read but not yet returned by ReadLine
    std::string stderr_text_;
    std::optional<int> exit_code_;
    std::chrono::milliseconds stop_grace_{0};
};

}  // namespace testsupport
