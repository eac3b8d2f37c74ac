/*
 * Provides the two ends that the transport tests need: a real server on a free local port with a
 * recording game behind it, and small HTTP and WebSocket clients that send raw text. The server's
 * callbacks reach EchoGame, which stores them under one mutex and wakes the waiting test. Each
 * client owns its io_context and runs it only inside a call, so its handlers execute on the
 * calling thread. Calls report failure by an empty or false result, with RunUntil putting the time
 * limit on asynchronous steps.
 */
#include "TestPeers.h"

#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/beast/http.hpp>

#include "wire/SocketIo.h"

namespace servertest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Runs `io` until `done` or the timeout; on a timeout cancels the stream's operations and lets their
// handlers run, so that no handler outlives the caller's locals.
template <class Stream>
bool RunUntil(asio::io_context& io, const bool& done, Stream& lowest, std::chrono::milliseconds timeout) {
    // An io_context that has run out of work stays stopped, so it must be restarted before each
    // run. run_for returns early once the operation has completed and no work is left.
    io.restart();
    io.run_for(timeout);
    if (done) return true;
    boost::system::error_code ignored;
    lowest.socket().cancel(ignored);
    io.restart();
    // Cancelled operations still call their handlers, with an error. Running until no work is left
    // makes that happen now, while the variables they refer to still exist.
    io.run();
    return false;
}

}  // namespace

void EchoGame::OnOpen(server::ConnectionId id, const std::string& remote) {
    std::lock_guard lock(mutex_);
    // Both lists grow under the same lock, so entry i of remotes_ belongs to entry i of opened_;
    // RemoteOf depends on this.
    opened_.push_back(id);
    remotes_.push_back(remote);
    changed_.notify_all();
}

// Records the request first, then acts on its name: "close" ends the connection, "flood" sends
// many messages, and any other name is echoed back with its data. The lock is released before Send
// or Close is called, so a callback into the game can take the mutex again.
void EchoGame::OnRequest(server::ConnectionId id, nlohmann::json envelope) {
    const std::string en = envelope.value("en", "");
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(envelope);
        changed_.notify_all();
    }
    if (!out_) return;
    if (en == "close") return out_->Close(id);
    if (en == "flood") {
        // A flood request needs a data object. For example, {"count":3,"bytes":2} sends three
        // messages with seq 0, 1 and 2, each with the pad "xx"; the numbering lets a test see loss
        // or reordering.
        const nlohmann::json& data = envelope["data"];
        const int count = data.value("count", 0);
        const std::string pad(data.value("bytes", 0), 'x');
        for (int i = 0; i < count; ++i) {
            nlohmann::ordered_json message;
            message["en"] = "flood";
            message["status"] = "success";
            message["message"] = "";
            message["data"] = {{"seq", i}, {"pad", pad}};
            out_->Send(id, message);
        }
        return;
    }
    nlohmann::ordered_json answer;
    answer["en"] = en;
    answer["status"] = "success";
    answer["message"] = "";
    // A request without data is answered with an empty object, so the reply has the same four
    // members in either case.
    answer["data"] = envelope.contains("data") ? nlohmann::ordered_json(envelope["data"]) : nlohmann::ordered_json::object();
    out_->Send(id, answer);
}

void EchoGame::OnClose(server::ConnectionId id) {
    std::lock_guard lock(mutex_);
    // Repeated closes are not filtered out, so that CloseCount can show whether a connection was
    // reported closed more than once.
    closed_.push_back(id);
    changed_.notify_all();
}

std::vector<server::ConnectionId> EchoGame::Opened() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk through it while the server's
    // threads add entries.
    return opened_;
}

bool EchoGame::WaitForOpen(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting, so connections opened earlier count and a
    // notification sent before this call is not missed.
    return changed_.wait_for(lock, timeout, [&] { return opened_.size() >= count; });
}

bool EchoGame::WaitForClose(server::ConnectionId id, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return std::find(closed_.begin(), closed_.end(), id) != closed_.end(); });
}

int EchoGame::CloseCount(server::ConnectionId id) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(closed_.begin(), closed_.end(), id));
}

std::vector<nlohmann::json> EchoGame::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string EchoGame::RemoteOf(server::ConnectionId id) const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < opened_.size(); ++i) {
        if (opened_[i] == id) return remotes_[i];
    }
    // An unknown id gives an empty string.
    return {};
}

server::SocketIoServerOptions TestOptions() {
    server::SocketIoServerOptions options;
    options.port = 0;
    options.net.threads = 2;
    // A minute is longer than these tests take, so pings and timeouts stay out of those that are
    // not about them.
    options.net.ping_interval_ms = 60000;   // tests about pings shorten it themselves
    options.net.ping_timeout_ms = 60000;
    options.net.connect_timeout_ms = 60000;
    options.net.close_timeout_ms = 2000;
    return options;
}

// Whatever host and port the caller set are overridden: the server listens on loopback at a port
// chosen by the system. The order matters: the thread count is read before the options are moved
// away, the game and transport know each other before Start, and the pool is started last.
RunningServer::RunningServer(server::SocketIoServerOptions options) {
    options.host = "127.0.0.1";
    options.port = 0;
    pool_ = std::make_unique<server::IoPool>(options.net.threads);
    transport_ = std::make_unique<server::SocketIoServer>(*pool_, std::move(options));
    game_.Attach(*transport_);
    transport_->SetHandler(game_);
    std::string error;
    if (!transport_->Start(&error)) throw std::runtime_error("test server did not start: " + error);
    pool_->Start();
}

// The pool keeps running while the connections finish, for up to 3 s, because their closing still
// needs its threads. Joining comes last, so no pool thread is at work when the members are
// destroyed.
RunningServer::~RunningServer() {
    transport_->Stop();
    transport_->WaitForConnections(3s);
    pool_->Stop();
    pool_->Join();
}

HttpClient::HttpClient(std::uint16_t port) : stream_(io_) {
    boost::system::error_code ec;
    stream_.socket().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    // A failed connect is remembered, not thrown; each later exchange then returns nullopt.
    connected_ = !ec;
}

// Writes the request as given and reads one response. The time limit covers the read only. buffer_
// is a member because a read can take in bytes beyond the current response, which belong to the
// next one on the same connection.
std::optional<HttpReply> HttpClient::Exchange(const std::string& raw, std::chrono::milliseconds timeout) {
    if (!connected_) return std::nullopt;
    boost::system::error_code ec;
    asio::write(stream_.socket(), asio::buffer(raw), ec);
    if (ec) return std::nullopt;
    http::response_parser<http::string_body> parser;
    // 64 << 20 is 67108864 bytes, or 64 MiB, more than Beast accepts by default.
    parser.body_limit(64u << 20);
    bool done = false;
    boost::system::error_code read_error;
    http::async_read(stream_, buffer_, parser, [&](boost::system::error_code e, std::size_t) {
        read_error = e;
        done = true;
    });
    if (!RunUntil(io_, done, stream_, timeout) || read_error) return std::nullopt;
    const auto& res = parser.get();
    HttpReply reply;
    reply.status = res.result_int();
    const auto type = res[http::field::content_type];
    reply.content_type.assign(type.data(), type.size());
    reply.body = res.body();
    reply.keep_alive = res.keep_alive();
    return reply;
}

std::optional<HttpReply> HttpClient::ExchangeSlowly(const std::vector<std::string>& pieces,
                                                    std::chrono::milliseconds pause, std::chrono::milliseconds timeout) {
    if (!connected_ || pieces.empty()) return std::nullopt;
    // Stops before the last piece, which goes through Exchange and so also reads the answer. With
    // a single piece the loop does not run, and the call equals a plain Exchange.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        boost::system::error_code ec;
        asio::write(stream_.socket(), asio::buffer(pieces[i]), ec);
        if (ec) return std::nullopt;
        std::this_thread::sleep_for(pause);
    }
    return Exchange(pieces.back(), timeout);
}

std::optional<HttpReply> HttpClient::Get(const std::string& target, std::chrono::milliseconds timeout) {
    return Exchange("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", timeout);
}

RawWs::RawWs(std::uint16_t port) : ws_(io_), port_(port) {}

// The TCP connect is a blocking call, and the 5 s apply to the WebSocket handshake after it. A
// refused upgrade and a timeout both give false.
bool RawWs::Open(const std::string& target) {
    boost::system::error_code ec;
    beast::get_lowest_layer(ws_).socket().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
    if (ec) return false;
    bool done = false;
    boost::system::error_code handshake_error;
    ws_.async_handshake("127.0.0.1", target, [&](boost::system::error_code e) {
        handshake_error = e;
        done = true;
    });
    return RunUntil(io_, done, beast::get_lowest_layer(ws_), 5s) && !handshake_error;
}

// Goes through the opening packets in their required order: the server's Engine.IO open packet
// "0{...}", the client's "40" to join the default namespace, then the acknowledgement with the
// session id. A ping may arrive before the acknowledgement, so it is skipped.
bool RawWs::OpenAndConnect() {
    if (!Open()) return false;
    const auto open = Read();
    if (!open || !open->starts_with("0{")) return false;
    Send("40");
    const auto ack = ReadSkippingPings();
    return ack && ack->starts_with("40{\"sid\":");
}

void RawWs::Send(const std::string& text) {
    boost::system::error_code ec;
    ws_.text(true);
    // The error is not reported here; a test notices a broken connection by its next Read.
    ws_.write(asio::buffer(text), ec);
}

void RawWs::SendBinary(const std::string& bytes) {
    boost::system::error_code ec;
    ws_.binary(true);
    ws_.write(asio::buffer(bytes), ec);
    ws_.text(true);
}

std::optional<std::string> RawWs::Read(std::chrono::milliseconds timeout) {
    if (closed_) return std::nullopt;
    bool done = false;
    boost::system::error_code read_error;
    ws_.async_read(buffer_, [&](boost::system::error_code e, std::size_t) {
        read_error = e;
        done = true;
    });
    if (!RunUntil(io_, done, beast::get_lowest_layer(ws_), timeout)) {
        // A cancelled WebSocket read leaves the stream unusable: treat it as the end.
        closed_ = true;
        timed_out_ = true;
        return std::nullopt;
    }
    if (read_error) {
        closed_ = true;
        // The code is taken only after a proper closing handshake; if the connection just breaks,
        // close_code_ is left as it was.
        if (read_error == websocket::error::closed) close_code_ = ws_.reason().code;
        return std::nullopt;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    // async_read appends to the buffer, so without this the next message would begin with the text
    // of this one.
    buffer_.consume(buffer_.size());
    return text;
}

std::optional<std::string> RawWs::ReadSkippingPings(std::chrono::milliseconds timeout, bool pong) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Rounding down to milliseconds can leave 0, so at least 1 ms is given.
        auto frame = Read(std::max(left, 1ms));
        if (!frame || *frame != "2") return frame;
        if (pong) Send("3");
    }
    return std::nullopt;
}

// Reads and drops messages until the connection ends. Past the deadline a Read gets 1 ms; when it
// times out it sets closed_ and timed_out_, which ends the loop with false. A timeout in an
// earlier Read also makes this return false at once.
bool RawWs::WaitClosed(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!closed_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        Read(std::max(left, 1ms));
    }
    return !timed_out_;
}

// Tests the condition before the clock, so it runs at least once even with a zero timeout. It is
// called about every 5 ms and may do work of its own, such as collecting output.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string ReqFrame(const nlohmann::ordered_json& envelope) { return wire::EncodeSioEvent("req", envelope); }

}  // namespace servertest
