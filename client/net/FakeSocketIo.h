#pragma once
// A scripted SocketIo for tests. Connect() succeeds or is refused as `accept` says, and the outcome
// ("open", or "error" then "close") arrives on the next Poll(), as with the real client. The test plays
// the server with Deliver ("res", "hb") and Drop (the server went away).
//
//   auto socket = std::make_unique<FakeSocketIo>();
//   FakeSocketIo& fake = *socket;             // keep a reference; the handler owns it
//   fake.accept = true;
//   ... loop.Advance(2.0) ...                 // the handler connected and the open arrived
//   fake.Deliver("res", {{"en", "UC"}, {"status", "success"}, {"data", {{"chips", 5}}}});
//   fake.Drop();                              // "close" on the next Poll()

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/net/SocketIo.h"

namespace client {

class FakeSocketIo : public SocketIo {
public:
    bool accept = true;                                        // the next Connect() gets through
    int connects = 0;                                          // Connect() calls that started a connection
    int closes = 0;                                            // Close() calls on a live connection
    std::vector<std::pair<std::string, OrderedJSON>> emitted;  // every Emit() while connected, in order

    void SetUrl(std::string url) override { url_ = std::move(url); }
    const std::string& Url() const override { return url_; }
    bool Connect() override {
        if (state_ != State::Idle) return false;
        ++connects;
        state_ = State::Connecting;
        if (accept) {
            Queue([this] { state_ = State::Connected; sid_ = "fake-sid"; Fire("open", JSONObject::object()); });
        } else {
            Queue([this] { Fail("connection refused"); });
        }
        return true;
    }
    void Close() override {
        if (state_ == State::Idle) return;
        ++closes;
        sid_.clear();
        state_ = State::Idle;
        Queue([this] { Fire("close", JSONObject{{"reason", "io client disconnect"}}); });
    }
    bool IsConnected() const override { return state_ == State::Connected; }
    void On(std::string event, Handler handler) override { handlers_[std::move(event)] = std::move(handler); }
    bool Emit(std::string_view name, const OrderedJSON& arg) override {
        if (state_ != State::Connected) return false;
        emitted.emplace_back(std::string(name), arg);
        return true;
    }
    int Poll() override {
        int ran = 0;
        while (!queue_.empty()) {
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            fn();
            ++ran;
        }
        return ran;
    }
    const std::string& Sid() const override { return sid_; }
    void ClearSid() override { sid_.clear(); }

    // The server's side.
    void Deliver(const std::string& event, JSONObject arg) {   // a server event, run on the next Poll()
        Queue([this, event, arg = std::move(arg)] { if (state_ == State::Connected) Fire(event, arg); });
    }
    void Drop() {                                              // the server closed the connection
        if (state_ == State::Idle) return;
        sid_.clear();
        state_ = State::Idle;
        Queue([this] { Fire("close", JSONObject{{"reason", "transport close"}}); });
    }
    void Break() {                                             // the network failed: "error", then "close"
        if (state_ == State::Idle) return;
        Queue([this] { Fail("connection reset"); });
    }

    // Names of the events emitted, in order.
    std::vector<std::string> EmittedNames() const {
        std::vector<std::string> names;
        for (const auto& [name, arg] : emitted) names.push_back(name);
        return names;
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& [event, arg] : emitted) n += event == name ? 1 : 0;
        return n;
    }

private:
    enum class State { Idle, Connecting, Connected };
    void Queue(std::function<void()> fn) { queue_.push_back(std::move(fn)); }
    void Fire(const std::string& event, const JSONObject& arg) {
        if (auto it = handlers_.find(event); it != handlers_.end() && it->second) {
            Handler handler = it->second;
            handler(arg);
        }
    }
    void Fail(const std::string& why) {
        sid_.clear();
        state_ = State::Idle;
        Fire("error", JSONObject{{"message", why}});
        Fire("close", JSONObject{{"reason", why}});
    }

    std::string url_;
    std::string sid_;
    State state_ = State::Idle;
    std::map<std::string, Handler> handlers_;
    std::deque<std::function<void()>> queue_;
};

}  // namespace client
