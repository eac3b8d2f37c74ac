// What the transport tests run against: an in-process server with a small echo game, a raw WebSocket
// client for the protocol's edges, and an HTTP client that sends request targets exactly as written.
// Every wait has a deadline; nothing here sleeps for a fixed time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "server/net/Hub.h"
#include "server/net/IoPool.h"
#include "server/net/SocketIoServer.h"

namespace servertest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers every request with {"en", "status": "success", "message": "", "data"} echoing its "en" and
// "data". Two requests steer it: "close" makes the server disconnect the sender, and "flood" sends
// data.count messages of data.bytes characters each, numbered in data.seq.
class EchoGame final : public server::RequestHandler {
public:
    void Attach(server::Outbound& out) { out_ = &out; }

    void OnOpen(server::ConnectionId id, const std::string& remote) override;
    void OnRequest(server::ConnectionId id, nlohmann::json envelope) override;
    void OnClose(server::ConnectionId id) override;

    // The ids opened so far, in order, and whether `id` has been closed.
    std::vector<server::ConnectionId> Opened() const;
    bool WaitForOpen(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForClose(server::ConnectionId id, std::chrono::milliseconds timeout) const;
    int CloseCount(server::ConnectionId id) const;
    std::vector<nlohmann::json> Requests() const;
    std::string RemoteOf(server::ConnectionId id) const;

private:
    server::Outbound* out_ = nullptr;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<server::ConnectionId> opened_;
    std::vector<std::string> remotes_;
    std::vector<server::ConnectionId> closed_;
    std::vector<nlohmann::json> requests_;
};

// A server on 127.0.0.1 and a free port, with the echo game, on its own threads.
class RunningServer {
public:
    explicit RunningServer(server::SocketIoServerOptions options);
    ~RunningServer();

    std::uint16_t Port() const { return transport_->Port(); }
    EchoGame& Game() { return game_; }
    server::SocketIoServer& Transport() { return *transport_; }

private:
    EchoGame game_;
    std::unique_ptr<server::IoPool> pool_;
    std::unique_ptr<server::SocketIoServer> transport_;
};

// Options for a test server: short timers that still leave room for a busy machine.
server::SocketIoServerOptions TestOptions();

struct HttpReply {
    unsigned status = 0;
    std::string content_type;
    std::string body;
    bool keep_alive = false;
};

// One TCP connection for raw HTTP/1.1 requests; several requests may share it (keep-alive).
class HttpClient {
public:
    explicit HttpClient(std::uint16_t port);
    bool Connected() const { return connected_; }
    // Sends `raw` as it is (request line, headers and body) and reads one response.
    std::optional<HttpReply> Exchange(const std::string& raw, std::chrono::milliseconds timeout = 5s);
    // Sends `pieces` one after the other with `pause` between them (a slow client), then reads one
    // response; nullopt when a write or the read fails.
    std::optional<HttpReply> ExchangeSlowly(const std::vector<std::string>& pieces, std::chrono::milliseconds pause,
                                            std::chrono::milliseconds timeout = 5s);
    // GET `target` with keep-alive.
    std::optional<HttpReply> Get(const std::string& target, std::chrono::milliseconds timeout = 5s);

private:
    boost::asio::io_context io_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    bool connected_ = false;
};

// A WebSocket client that speaks Engine.IO/Socket.IO by hand, frame by frame.
class RawWs {
public:
    explicit RawWs(std::uint16_t port);
    // The WebSocket handshake on `target`; false when the server answers anything but 101.
    bool Open(const std::string& target = "/socket.io/?EIO=4&transport=websocket");
    // The Engine.IO open packet, the Socket.IO connect and its answer; false if any step fails.
    bool OpenAndConnect();

    void Send(const std::string& text);
    void SendBinary(const std::string& bytes);
    // The next text frame, or nullopt when the connection ended (Closed() then tells) or the time ran out.
    std::optional<std::string> Read(std::chrono::milliseconds timeout = 5s);
    // The next frame that is not an Engine.IO ping (answering pings with a pong when `pong`).
    std::optional<std::string> ReadSkippingPings(std::chrono::milliseconds timeout = 5s, bool pong = true);
    // Reads until the server ends the connection; false when the time runs out first.
    bool WaitClosed(std::chrono::milliseconds timeout);

    bool Closed() const { return closed_ && !timed_out_; }   // the server ended it
    // The close code the server sent; 0 when the connection ended without a close frame.
    int CloseCode() const { return close_code_; }

private:
    boost::asio::io_context io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer buffer_;
    std::uint16_t port_;
    bool closed_ = false;
    bool timed_out_ = false;   // the end was a read that ran out of time, not the server closing
    int close_code_ = 0;
};

// Polls `done` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A "req" event frame carrying `envelope` as the payload.
std::string ReqFrame(const nlohmann::ordered_json& envelope);

}  // namespace servertest
