// A Socket.IO client (protocol 5 over Engine.IO 4, WebSocket transport only, ws:// and wss://).
//
//   engine::net::SocketIoClient socket;
//   socket.SetUrl("http://127.0.0.1:8370");            // http, https, ws or wss; /socket.io/ is added
//   socket.On("open",  [](const nlohmann::json&) { ... });   // connected to the default namespace
//   socket.On("res",   [](const nlohmann::json& arg) { ... }); // a server event: its first argument
//   socket.On("error", [](const nlohmann::json& e) { ... });  // {"message": "..."}
//   socket.On("close", [](const nlohmann::json& e) { ... });  // {"reason": "..."}
//   socket.Connect();
//   each frame: socket.Poll();                          // handlers run here, on the caller's thread
//   socket.Emit("req", envelope);                       // written in the object's own field order
//
// Life of one connection. Connect() starts it; "open" follows once the Socket.IO handshake with the
// default namespace is done, and from then on IsConnected() is true. Every connection that was started
// ends with exactly one "close". When it ends through a failure (bad url, DNS, refused, TLS, handshake,
// ping time-out, reset, refused namespace) one "error" comes just before that "close"; a Close() call
// or a disconnect by the server gives only the "close". The client never reconnects by itself.
//
// Pings: the server pings, the client answers with a pong. No ping within pingInterval + pingTimeout
// (both from the server's handshake) ends the connection with "error" and "close".
//
// TLS: wss:// and https:// verify the certificate chain against the system store and the host name
// against the certificate; this cannot be turned off. SocketIoOptions::extra_ca_file adds one trusted
// PEM file (for tests against a locally made certificate).
//
// Threads: one network thread per client does all socket work; its results are queued, and Poll()
// runs the handlers. Every public function must be called from one thread, the one calling Poll().
// The client can be closed or destroyed at any moment; the destructor drops any connection at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace engine::net {

namespace detail {
class SocketIoNetwork;   // the network thread and its connections; defined in SocketIoClient.cpp
}

struct SocketIoOptions {
    std::string extra_ca_file;                 // PEM file trusted besides the system store; "" for none
    double connect_timeout_s = 20.0;           // from Connect() until "open", DNS and TLS included
    double close_timeout_s = 2.0;              // a polite close that takes longer is cut off
    std::size_t max_message_bytes = 16 << 20;  // a larger inbound frame ends the connection
};

class SocketIoClient {
public:
    using Handler = std::function<void(const nlohmann::json& arg)>;

    explicit SocketIoClient(SocketIoOptions options = {});
    ~SocketIoClient();
    SocketIoClient(const SocketIoClient&) = delete;
    SocketIoClient& operator=(const SocketIoClient&) = delete;

    void SetUrl(std::string url);   // used by the next Connect()
    const std::string& Url() const { return url_; }

    // Starts a connection unless one is already starting or open (then returns false). A url that does
    // not parse is reported as "error" and "close" on the next Poll().
    bool Connect();
    // Sends the Socket.IO disconnect and closes; "close" follows on a later Poll(). Clears Sid().
    // Does nothing when no connection is starting or open.
    void Close();
    bool IsConnected() const { return state_ == State::Connected; }

    // One handler per event name; a second On() for the same name replaces the first. "open", "error"
    // and "close" are the connection's own events; every other name is a server event.
    void On(std::string event, Handler handler);
    void Off(const std::string& event);

    // Queues event `name` with argument `arg` (one write in flight, in order). Dropped while not
    // connected, and refused when larger than the server's maxPayload; both return false.
    bool Emit(std::string_view name, const nlohmann::ordered_json& arg);

    // Runs the handlers of everything that arrived since the last call. Returns how many events ran.
    int Poll();

    const std::string& Sid() const { return sid_; }   // Socket.IO session id; "" while not connected
    void ClearSid() { sid_.clear(); }

private:
    enum class State { Idle, Connecting, Connected };

    void Dispatch(const std::string& event, const nlohmann::json& arg);

    std::string url_;
    State state_ = State::Idle;
    std::string sid_;
    std::uint64_t generation_ = 0;   // numbers connections; events of an older one do not change state
    std::size_t max_payload_ = 0;    // from the server's handshake; 0 before it
    std::unordered_map<std::string, Handler> handlers_;
    std::unique_ptr<detail::SocketIoNetwork> network_;
};

}  // namespace engine::net
