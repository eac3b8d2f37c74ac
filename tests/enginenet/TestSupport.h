// Helpers for tests that talk to real peer processes: start a child by pid and stop that pid, read its
// first line with a deadline, make throw-away TLS certificates, poll until something happens.
#pragma once

#include <chrono>
#include <filesystem>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Ports.h"
#include "tests/support/TempDir.h"

namespace enginenet_test {

using namespace std::chrono_literals;

using testsupport::ChildProcess;
using testsupport::TempDir;
using testsupport::UnusedPort;

// Runs a command to completion (at most `timeout`); true when it exits with status 0.
bool RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 30s);

// The path of a Node script beside these tests, and a Node server started from it that printed its port.
std::string ScriptPath(const std::string& name);
struct NodeServer {
    ChildProcess process;
    int port = 0;
};
std::optional<NodeServer> StartNode(const std::string& script, const std::vector<std::string>& args, std::string* error);

// A self-signed certificate and its key for `subject_alt_names` (e.g. "DNS:localhost,IP:127.0.0.1").
struct Certificate {
    std::string cert;   // PEM path; also what a client trusts
    std::string key;
};
std::optional<Certificate> MakeCertificate(const std::filesystem::path& dir, const std::string& name,
                                           const std::string& subject_alt_names);

// A TCP listener on 127.0.0.1 that never accepts: connections stand, nothing is ever answered.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A raw HTTP server on 127.0.0.1 whose answers are whatever bytes the test gives, so that it can answer
// badly: cut short, malformed, slowly, or not at all. Each connection gets a thread of its own and may
// carry several requests; everything is stopped and joined on destruction.
class ScriptedHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::string head;   // the request line and headers as received
        std::string body;   // Content-Length bytes after the head
    };
    struct Reply {
        std::string bytes;                     // sent as they stand
        bool close = true;                     // close the connection after sending
        bool hang = false;                     // after sending, keep the connection open and silent
        std::chrono::milliseconds trickle{0};  // pause before each byte
    };
    explicit ScriptedHttpServer(std::function<Reply(const Request&)> answer);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Accepted() const { return accepted_; }
    std::vector<Request> Requests();

private:
    void AcceptLoop();
    void Serve(int fd);
    bool Wait(int fd, short events);   // false once stopping

    std::function<Reply(const Request&)> answer_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// Calls poll() until done() holds or `timeout` passes; true when done() held.
bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = 10s);

}  // namespace enginenet_test
