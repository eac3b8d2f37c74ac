/*
 * Supplies the peers that network tests talk to: Node child processes, a listener that stays
 * silent and an HTTP server that sends scripted bytes, along with throw-away certificates and a
 * polling loop. The HTTP server runs one accepting thread plus one thread per connection. They
 * share a stop flag, which they check between short waits, and a request list behind a mutex. Both
 * listeners bind port 0 and read back the port the kernel chose.
 */
#include "TestSupport.h"

#include <cctype>
#include <cstdlib>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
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
    // The final 0 keeps a value that is already set in the environment.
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
    // The script's first output line must be its port. No line within 15 s, or text that atoi
    // turns into 0, counts as a failed start.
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
    // CA:TRUE lets a client trust this self-signed certificate as its own issuer, and -nodes
    // leaves the key without a passphrase, so a server can load it unattended.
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
    // The kernel completes TCP handshakes for queued connections by itself, so clients connect
    // although accept is not called.
    listen(fd_, 64);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
    if (fd_ >= 0) close(fd_);
}

ScriptedHttpServer::ScriptedHttpServer(std::function<Reply(const Request&)> answer) : answer_(std::move(answer)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 64) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return;
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
    // The order matters: the acceptor is the one thread that adds to connections_, so it is joined
    // before the list is walked, and the listening socket is closed once nobody polls it.
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : connections_) t.join();
    if (listen_fd_ >= 0) close(listen_fd_);
}

std::vector<ScriptedHttpServer::Request> ScriptedHttpServer::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Waits in 20 ms slices so that stopping_ is noticed soon. A hang-up or socket error also gives
// true, and the caller's recv or accept4 then reports it.
bool ScriptedHttpServer::Wait(int fd, short events) {
    while (!stopping_) {
        pollfd p{fd, events, 0};
        if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
}

void ScriptedHttpServer::AcceptLoop() {
    while (Wait(listen_fd_, POLLIN)) {
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted_;
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void ScriptedHttpServer::Serve(int fd) {
    // Outlives a single request: bytes read beyond one body stay here as the start of the next.
    std::string in;
    char chunk[16384];
    const auto read_more = [&] {
        if (!Wait(fd, POLLIN)) return false;
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        in.append(chunk, static_cast<std::size_t>(n));
        return true;
    };
    while (true) {
        std::size_t head_end;
        while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
            if (!read_more()) return (void)close(fd);
        }
        Request request;
        request.head = in.substr(0, head_end + 4);
        const auto space = request.head.find(' ');
        request.method = request.head.substr(0, space);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 6 - 3 - 1 = 2 characters
        // from 4: "/a".
        request.target = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
        std::size_t length = 0;
        std::string lower = request.head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
            // 17 is the length of the searched text, line break and colon included. strtoul skips
            // blanks and stops at the line's end; without the header the body is empty.
            length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
        }
        while (in.size() < head_end + 4 + length) {
            if (!read_more()) return (void)close(fd);
        }
        request.body = in.substr(head_end + 4, length);
        in.erase(0, head_end + 4 + length);
        {
            // Recorded before the answer is sent, so a client that has its reply finds the request
            // in Requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // Runs on the connection's thread without the lock, so answers for several connections may
        // overlap.
        const Reply reply = answer_(request);
        for (std::size_t sent = 0; sent < reply.bytes.size();) {
            if (reply.trickle.count() > 0) {
                // With no events asked for, this poll is a pause that ends early if the connection
                // breaks.
                pollfd p{fd, 0, 0};
                poll(&p, 1, static_cast<int>(reply.trickle.count()));
                if (stopping_) return (void)close(fd);
            }
            const std::size_t step = reply.trickle.count() > 0 ? 1 : reply.bytes.size() - sent;
            // Without MSG_NOSIGNAL, a peer that has gone would end the test process with SIGPIPE.
            const ssize_t n = send(fd, reply.bytes.data() + sent, step, MSG_NOSIGNAL);
            if (n <= 0) return (void)close(fd);
            sent += static_cast<std::size_t>(n);
        }
        if (reply.hang) {
            while (Wait(fd, POLLIN)) {
                if (recv(fd, chunk, sizeof chunk, 0) <= 0) break;
            }
        }
        if (reply.close || reply.hang) return (void)close(fd);
    }
}

bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Polls and checks before looking at the clock, so one round runs even with a zero
        // timeout.
        poll();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

}  // namespace enginenet_test
