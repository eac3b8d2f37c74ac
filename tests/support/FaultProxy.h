#pragma once
// A TCP proxy on 127.0.0.1 for fault tests: everything sent to Port() goes on to the target port and
// back, unless the test delays it, stalls it (nothing passes either way, connections stay open and
// new ones wait) or cuts it (every open connection is closed at once). Threads of its own; stopped and
// joined on destruction.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class FaultProxy {
public:
    explicit FaultProxy(int target_port);   // Port() is 0 when it could not listen
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int Port() const { return port_; }
    void SetDelay(std::chrono::milliseconds delay) { delay_ms_ = static_cast<int>(delay.count()); }
    void SetStalled(bool stalled) { stalled_ = stalled; }
    void Cut() { ++cut_generation_; }
    int Accepted() const { return accepted_; }   // connections taken so far

private:
    void AcceptLoop();
    void Pump(int client, int upstream);

    int target_port_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stalled_{false};
    std::atomic<int> delay_ms_{0};
    std::atomic<int> cut_generation_{0};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<std::thread> pumps_;
    std::thread acceptor_;
};

}  // namespace testsupport
