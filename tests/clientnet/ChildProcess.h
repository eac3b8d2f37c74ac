/*
 * Runs a program with its stdin and stdout joined to this process by two pipes, so that a caller
 * can exchange lines of text with it. The constructor makes the pipes and spawns the program; it
 * reports failure only through Started(), which callers should check first. Output gathers in
 * buffer_ across ReadLine calls, so text read beyond one line is kept for the next. Wait reaps the
 * child and sets exited_, which the destructor reads to decide whether there is still a process to
 * kill.
 */
#pragma once
// A child process with pipes on its stdin and stdout, read line by line with deadlines. It is killed
// (SIGKILL, this pid only) and reaped when the object goes away, unless it has exited by then.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace clientnet {

class ChildProcess {
public:
    // argv must hold at least the program name, which is looked up on PATH. If a pipe cannot be
    // made, the members keep their defaults: Started() and Send() give false and ReadLine() gives
    // nullopt.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) {
        int in_pipe[2], out_pipe[2];
        if (pipe(in_pipe) != 0) return;
        if (pipe(out_pipe) != 0) {
            close(in_pipe[0]);
            close(in_pipe[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        // The child must not keep the parent's ends. With its own copy of the write end open, it
        // would never see end of input after CloseInput().
        posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
        posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> env_storage;
        for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
        env_storage.insert(env_storage.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> env;
        // Pointers are taken only once env_storage is complete, because growing the vector could
        // move the strings and leave them dangling.
        for (auto& e : env_storage) env.push_back(e.data());
        env.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in_pipe[0]);
        // The parent's copy of the write end has to go, or read() would never report end of file
        // when the child exits.
        close(out_pipe[1]);
        to_child_ = in_pipe[1];
        from_child_ = out_pipe[0];
        fcntl(from_child_, F_SETFL, O_NONBLOCK);
    }
    ~ChildProcess() {
        CloseInput();
        if (from_child_ >= 0) close(from_child_);
        // After Wait() has reaped the child, its pid may belong to another process, so it must not
        // be signalled again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    bool Send(const std::string& line) {
        const std::string text = line + "\n";
        return to_child_ >= 0 && write(to_child_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void CloseInput() {
        if (to_child_ >= 0) close(to_child_);
        to_child_ = -1;
    }

    // The next stdout line, waiting at most `seconds`.
    std::optional<std::string> ReadLine(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // The buffer is searched before the deadline and the descriptor are looked at, so
            // complete lines already received are still handed out after a time-out or after the
            // child has closed its stdout.
            if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Time left is cut to whole milliseconds, so a remainder below 1 ms counts as expired.
            if (left.count() <= 0 || from_child_ < 0) return std::nullopt;
            pollfd fd{from_child_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(from_child_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0) {
                // End of file: with from_child_ at -1 the next pass returns nullopt at once
                // instead of waiting for the deadline.
                close(from_child_);
                from_child_ = -1;
            }
        }
    }

    // The exit status once the child has exited, waiting at most `seconds`; nullopt otherwise.
    std::optional<int> Wait(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A death by signal is reported the way shells do it: SIGKILL, signal 9, gives
                // 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            pollfd none{-1, 0, 0};
            poll(&none, 0, 20);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

}  // namespace clientnet
