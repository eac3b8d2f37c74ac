#include "TestSupport.h"

#include <cstdlib>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace enginenet_test {

bool RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    testsupport::ChildOptions options;
    options.out = testsupport::Stream::kNull;
    options.err = testsupport::Stream::kNull;
    ChildProcess command(argv, std::move(options));   // killed by its pid if it outlasts `timeout`
    return command.Started() && command.Wait(timeout) == 0;
}

std::string ScriptPath(const std::string& name) { return std::string(SPADES_ENGINENET_DIR) + "/" + name; }

std::optional<NodeServer> StartNode(const std::string& script, const std::vector<std::string>& args, std::string* error) {
    setenv("SPADES_NODE_MODULES", SPADES_NODE_MODULES, 0);
    if (!std::filesystem::exists(std::filesystem::path(SPADES_NODE_MODULES) / "socket.io")) {
        *error = "socket.io is not installed in " SPADES_NODE_MODULES ": run scripts/node-deps";
        return std::nullopt;
    }
    std::vector<std::string> argv = {"node", ScriptPath(script)};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child(argv);
    if (!child.Started()) {
        *error = "cannot start " + argv[0];
        return std::nullopt;
    }
    std::optional<std::string> line = child.ReadLine(15s);
    const int port = line ? std::atoi(line->c_str()) : 0;
    if (port <= 0) {
        *error = "the Node server printed no port";
        return std::nullopt;
    }
    return NodeServer{std::move(child), port};
}

std::optional<Certificate> MakeCertificate(const std::filesystem::path& dir, const std::string& name,
                                           const std::string& subject_alt_names) {
    Certificate c{(dir / (name + ".pem")).string(), (dir / (name + ".key")).string()};
    const bool ok = RunCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                "-nodes", "-days", "2", "-subj", "/CN=" + name, "-addext",
                                "subjectAltName=" + subject_alt_names, "-addext", "basicConstraints=critical,CA:TRUE",
                                "-keyout", c.key, "-out", c.cert});
    if (!ok) return std::nullopt;
    return c;
}

SilentListener::SilentListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 64);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) close(fd_);
}

bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        poll();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

}  // namespace enginenet_test
