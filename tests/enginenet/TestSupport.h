// Helpers for tests that talk to real peer processes: start a child by pid and stop that pid, read its
// first line with a deadline, make throw-away TLS certificates, poll until something happens.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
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

// Calls poll() until done() holds or `timeout` passes; true when done() held.
bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = 10s);

}  // namespace enginenet_test
