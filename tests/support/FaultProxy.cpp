#include "tests/support/FaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

namespace {

// Bounds each poll and each stalled sleep, and so how long an idle thread takes to notice a stop,
// a cut or a change of stall.
constexpr int kPollMs = 20;

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE for the
        // test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

FaultProxy::FaultProxy(int target_port) : target_port_(target_port) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return;
    const int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Port 0 lets the kernel choose a free port; getsockname then writes the chosen one into
    // `address`.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 64) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

FaultProxy::~FaultProxy() {
    stopping_ = true;
    // The acceptor is joined first: after that nothing adds to pumps_, so the swap below catches
    // every connection thread.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> pumps;
    {
        std::lock_guard lock(mutex_);
        pumps.swap(pumps_);
    }
    for (std::thread& pump : pumps) pump.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

void FaultProxy::AcceptLoop() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Counted before the target is tried, so a client that is closed because the target
        // refused is included.
        ++accepted_;
        const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = Loopback(target_port_);
        if (upstream < 0 || ::connect(upstream, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            if (upstream >= 0) ::close(upstream);
            ::close(client);
            continue;
        }
        std::lock_guard lock(mutex_);
        pumps_.emplace_back([this, client, upstream] { Pump(client, upstream); });
    }
}

// Both directions of one connection. While stalled nothing is read, so the peers' data waits in the
// kernel's buffers and each side sees silence.
void FaultProxy::Pump(int client, int upstream) {
    // Cut() raises the counter, and a loop that remembers the old number ends. After a cut from 0
    // to 1, connections holding 0 close, while one whose thread starts later remembers 1 and
    // carries on.
    const int generation = cut_generation_;
    char buffer[16384];
    while (!stopping_ && cut_generation_ == generation) {
        if (stalled_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(p, 2, kPollMs) <= 0) continue;
        bool open = true;
        for (int i = 0; i < 2 && open; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const int from = i == 0 ? client : upstream;
            const int to = i == 0 ? upstream : client;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            // An end or error on either side closes both directions; a half-close is not passed
            // on.
            if (n <= 0) {
                open = false;
                break;
            }
            // Applied per chunk of up to 16384 bytes, and both directions share this thread: with
            // a delay of 100 ms, data waiting on both sides takes 200 ms a turn.
            if (const int delay = delay_ms_; delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            open = SendAll(to, buffer, static_cast<std::size_t>(n));
        }
        if (!open) break;
    }
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(upstream, SHUT_RDWR);
    ::close(client);
    ::close(upstream);
}

}  // namespace testsupport
