/*
 * Starts a program with posix_spawnp, connects its standard streams as asked and follows it to its
 * exit. The constructor keeps this process's pipe ends; Pump moves what arrives there into two
 * text buffers, and ReadLine, ReadToEnd and Wait are loops around Pump with a deadline. Reap alone
 * calls waitpid and stores the outcome in exit_code_, which Running, Signal and Stop depend on so
 * that a collected pid is not signalled. There is no lock, so one object must not be used from two
 * threads at once.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace testsupport {
namespace {

// The inherited environment with `overrides` ("NAME=value") replacing or adding entries.
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // An entry without '=' counts as a name in full, because substr accepts npos as a length.
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Whole names are compared: an override "PATH=/x" drops the inherited "PATH=/usr/bin" but
        // leaves "PATHEXT=a" alone.
        for (const std::string& o : overrides) replaced = replaced || o.substr(0, o.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// Builds the null-terminated array that exec-style calls expect. The pointers lead into `strings`,
// which must therefore outlive the result and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Leaves -1 behind, so a second call does nothing. The reading methods also take -1 to mean that
// the stream has ended.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Rounds up, so the last 0.3 ms before a deadline become a wait of 1 ms and not a busy loop of
// zero waits. A negative timeout becomes 0, since poll would take a negative one as "wait for
// ever".
int PollMilliseconds(Clock::duration timeout) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    return ms <= 0 ? 0 : static_cast<int>(ms);
}

}  // namespace

Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// With stdin on /dev/null, a child that reads it sees the end at once instead of waiting for a
// terminal. stdout is already a pipe by default.
ChildOptions CaptureOutput() {
    ChildOptions options;
    options.in = Stream::kNull;
    options.err = Stream::kPipe;
    return options;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, ChildOptions{}) {}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, ChildOptions options)
    : stop_grace_(options.stop_grace) {
    // pid_ and the descriptors keep their -1 defaults, so Started() is false and the other methods
    // have nothing to act on.
    if (argv.empty()) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each stream's two pipe ends: [0] is read, [1] is written. The child's end is closed here after the spawn.
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    const Stream streams[3] = {options.in, options.out, options.err};
    const std::string files[3] = {"", options.out_file.string(), options.err_file.string()};
    bool ok = true;
    for (int fd = 0; fd < 3 && ok; ++fd) {
        switch (streams[fd]) {
            case Stream::kInherit:
                break;
            case Stream::kNull:
                posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
                break;
            case Stream::kPipe:
                // O_CLOEXEC keeps both ends out of other children; a stray copy of a write end
                // there would hold back the end of output. The dup2 in the child yields a
                // descriptor without that flag, so the stream itself survives the exec.
                ok = ::pipe2(pipes[fd], O_CLOEXEC) == 0;
                if (ok) posix_spawn_file_actions_adddup2(&actions, pipes[fd][fd == 0 ? 0 : 1], fd);
                break;
            case Stream::kFile:
                // A file for stdin, or an empty path, counts as a failed start: the loop ends,
                // nothing is spawned and Release closes the pipes already made.
                ok = fd != 0 && !files[fd].empty();
                if (ok) posix_spawn_file_actions_addopen(&actions, fd, files[fd].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                break;
        }
    }
    if (ok) {
        std::vector<std::string> args_text = argv;
        // Spawn wants mutable char pointers, hence the copy of argv. The strings and the pointer
        // arrays have to live until posix_spawnp returns.
        std::vector<char*> args = Pointers(args_text);
        std::vector<std::string> env_text;
        std::vector<char*> env;
        if (!options.env.empty()) {
            env_text = Environment(options.env);
            env = Pointers(env_text);
        }
        // A test that writes to a child which has already gone gets an error back instead of dying of
        // SIGPIPE (which would leave its other children running); the child starts with the default.
        static const bool pipe_ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
        (void)pipe_ignored;
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        // An ignored signal stays ignored across exec, so without this the child would inherit
        // SIG_IGN for SIGPIPE.
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        // An empty `env` means that nothing was overridden, and environ is passed as it is. On
        // failure pid_ stays -1, which is what Started() tests.
        if (::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), env.empty() ? environ : env.data()) == 0) {
            pid_ = pid;
        }
        posix_spawnattr_destroy(&attr);
    }
    posix_spawn_file_actions_destroy(&actions);
    // These are closed whether or not the spawn worked. If this process kept a write end of stdout
    // or stderr, read would never report the end, even with the child gone.
    CloseFd(pipes[0][0]);   // the child's read end of stdin
    CloseFd(pipes[1][1]);
    CloseFd(pipes[2][1]);
    in_fd_ = pipes[0][1];
    out_fd_ = pipes[1][0];
    err_fd_ = pipes[2][0];
    // After a failed start, Send then returns false and ReadLine nullopt at once.
    if (pid_ <= 0) Release();
}

ChildProcess::~ChildProcess() {
    // Stop comes before Release because a child given time to finish may still write, and Wait has
    // to read its pipes meanwhile.
    Stop(stop_grace_);
    Release();
}

// The source is left with pid -1 and no descriptors, so its destructor neither signals the child
// nor closes the pipes.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      in_fd_(std::exchange(other.in_fd_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      stdout_text_(std::move(other.stdout_text_)),
      stderr_text_(std::move(other.stderr_text_)),
      exit_code_(std::exchange(other.exit_code_, std::nullopt)),
      stop_grace_(other.stop_grace_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far must be stopped before its pid is overwritten, or nothing could
        // reap it. This can block for the grace period.
        Stop(stop_grace_);
        Release();
        pid_ = std::exchange(other.pid_, -1);
        in_fd_ = std::exchange(other.in_fd_, -1);
        out_fd_ = std::exchange(other.out_fd_, -1);
        err_fd_ = std::exchange(other.err_fd_, -1);
        stdout_text_ = std::move(other.stdout_text_);
        stderr_text_ = std::move(other.stderr_text_);
        exit_code_ = std::exchange(other.exit_code_, std::nullopt);
        stop_grace_ = other.stop_grace_;
    }
    return *this;
}

void ChildProcess::Release() {
    CloseFd(in_fd_);
    CloseFd(out_fd_);
    CloseFd(err_fd_);
}

// Returns true once the exit status is known, and then answers from exit_code_ without another
// waitpid. With `block` false, a result of 0 from waitpid means that the child still runs.
bool ChildProcess::Reap(bool block) {
    if (pid_ <= 0) return false;
    if (exit_code_) return true;
    int status = 0;
    pid_t done = -1;
    do {
        done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return false;
    if (done < 0) {
        exit_code_ = -1;   // not our child any more: never signal that pid again
    } else {
        // A child that ends with exit(3) gives 3; one ended by SIGKILL, signal 9, gives 128 + 9 =
        // 137.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return true;
}

// Asking also collects: when the child has just exited, this call reaps it and stores its exit
// code.
bool ChildProcess::Running() { return pid_ > 0 && !Reap(false); }

bool ChildProcess::Send(const std::string& line) {
    if (in_fd_ < 0) return false;
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        // A pipe may take only part of the text, so the rest is offered again. The write blocks
        // while the pipe is full, so a child that does not read its stdin holds up the caller.
        const ssize_t n = ::write(in_fd_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void ChildProcess::CloseInput() { CloseFd(in_fd_); }

// Does one poll and at most one read of 4096 bytes per stream. True can also mean that a stream
// has just ended, so callers look at the buffers and descriptors again; false covers a timeout, a
// poll error and no open stream.
bool ChildProcess::Pump(Clock::duration timeout) {
    pollfd fds[2];
    nfds_t n = 0;
    if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
    if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
    if (n == 0) return false;
    if (::poll(fds, n, PollMilliseconds(timeout)) <= 0) return false;
    for (nfds_t i = 0; i < n; ++i) {
        // A closed pipe with nothing left in it may report POLLHUP without POLLIN. Skipping that
        // would leave the descriptor open and make every later poll return at once.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const bool is_out = fds[i].fd == out_fd_;
        char chunk[4096];
        const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
        if (got > 0) {
            (is_out ? stdout_text_ : stderr_text_).append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            CloseFd(is_out ? out_fd_ : err_fd_);
        }
    }
    return true;
}

std::optional<std::string> ChildProcess::ReadLine(Clock::time_point deadline) {
    while (true) {
        // The buffer is searched before the end and the deadline are checked, so lines already
        // read come out even when the deadline has passed. With "a\nb" and then the end, the calls
        // give "a" and nullopt, and "b" stays in StdoutRest().
        if (const auto newline = stdout_text_.find('\n'); newline != std::string::npos) {
            std::string line = stdout_text_.substr(0, newline);
            stdout_text_.erase(0, newline + 1);
            return line;
        }
        if (out_fd_ < 0) return std::nullopt;
        const auto now = Clock::now();
        if (now >= deadline) return std::nullopt;
        Pump(deadline - now);
    }
}

bool ChildProcess::ReadToEnd(Clock::time_point deadline, std::string* all) {
    while (out_fd_ >= 0) {
        const auto now = Clock::now();
        if (now >= deadline) break;
        Pump(deadline - now);
    }
    *all = std::move(stdout_text_);
    // A moved-from string has unspecified contents, so it is emptied explicitly. `all` receives
    // the partial text on a timeout too.
    stdout_text_.clear();
    return out_fd_ < 0;
}

std::optional<int> ChildProcess::Wait(Clock::time_point deadline) {
    if (pid_ <= 0) return std::nullopt;
    // Reap comes before the deadline check, so a child that has already exited yields its code
    // even for a deadline in the past.
    while (!Reap(false)) {
        if (Clock::now() >= deadline) return std::nullopt;
        // Reading keeps the child from blocking on a full pipe; poll also paces this loop.
        if (!Pump(20ms) && out_fd_ < 0 && err_fd_ < 0) std::this_thread::sleep_for(10ms);
    }
    // What the child wrote before it exited; bounded in case a descendant keeps the pipes open.
    const auto drain_until = Clock::now() + 2s;
    // Ends after 50 ms of silence, when both pipes are closed, or after 2 s in all.
    while (Clock::now() < drain_until && Pump(50ms)) {
    }
    return exit_code_;
}

void ChildProcess::Signal(int signal_number) {
    // A child that exits just after the check keeps its pid until it is waited for, so the signal
    // does not reach another process.
    if (Running()) ::kill(pid_, signal_number);
}

std::optional<int> ChildProcess::Stop(Clock::duration grace) {
    // Gives the stored code for a child already reaped, and nullopt for one that never started.
    if (!Running()) return exit_code_;
    if (grace > Clock::duration::zero()) {
        ::kill(pid_, SIGTERM);
        // Wait returns nullopt here only while the child still runs, and control then falls
        // through to SIGKILL.
        if (auto code = Wait(grace)) return code;
    }
    ::kill(pid_, SIGKILL);
    // Blocking is acceptable since SIGKILL cannot be caught or ignored. Nothing is pumped on this
    // path, so remaining output waits in the pipes.
    Reap(true);
    return exit_code_;
}

}  // namespace testsupport
