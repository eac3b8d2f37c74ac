#include "server/net/SocketIoServer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <spdlog/spdlog.h>

#include "server/net/EngineIoHandshake.h"
#include "server/net/HttpRoutes.h"
#include "server/net/ImageFiles.h"
#include "server/net/UrlTarget.h"
#include "wire/EngineIo.h"
#include "wire/Json.h"
#include "wire/Redact.h"
#include "wire/SocketIo.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using beast::error_code;
using std::chrono::milliseconds;

namespace {

class WsSession;

// Stands in for the game until one is attached, so that a request is dropped visibly.
class NoHandler final : public RequestHandler {
public:
    void OnOpen(ConnectionId, const std::string&) override {}
    void OnRequest(ConnectionId id, nlohmann::json) override {
        spdlog::warn("connection {}: no game attached; request dropped", id);
    }
    void OnClose(ConnectionId) override {}
};

// 20 characters of URL-safe Base64 over 15 random bytes, like the reference server's session ids.
std::string RandomId() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string id(20, 'A');
    for (char& c : id) c = kAlphabet[rng() % 64];
    return id;
}

// Untrusted text in a log line is cut short so that one client cannot fill the log.
std::string Clip(std::string_view text, std::size_t max = 80) {
    if (text.size() <= max) return std::string(text);
    return std::string(text.substr(0, max)) + "...";
}

std::string_view Sv(beast::string_view text) { return {text.data(), text.size()}; }

std::string Describe(const tcp::endpoint& endpoint) {
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// Runs a call into the game and keeps the transport alive if the game breaks its no-throw promise.
template <class Fn>
void CallGame(const char* what, ConnectionId id, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        spdlog::error("connection {}: game {} threw: {}", id, what, e.what());
    } catch (...) {
        spdlog::error("connection {}: game {} threw", id, what);
    }
}

}  // namespace

struct SocketIoServer::Impl : std::enable_shared_from_this<SocketIoServer::Impl> {
    Impl(asio::io_context& io_context, SocketIoServerOptions opts)
        : io(io_context), options(std::move(opts)), acceptor(asio::make_strand(io_context)),
          accept_retry(acceptor.get_executor()) {}

    asio::io_context& io;
    SocketIoServerOptions options;
    HttpRoutes routes;                       // fixed once Start() has run
    std::size_t max_route_body = 0;          // the largest body any route takes
    wire::PayloadCodec codec = wire::PayloadCodec::Plain();   // each connection works on a copy
    NoHandler no_handler;
    RequestHandler* handler = &no_handler;
    tcp::acceptor acceptor;
    asio::steady_timer accept_retry;
    std::atomic<std::uint16_t> port{0};
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    std::atomic<ConnectionId> next_id{1};

    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    std::unordered_map<ConnectionId, std::weak_ptr<WsSession>> sessions;

    void DoAccept();
    void OnAccept(error_code ec, tcp::socket socket);

    void Register(ConnectionId id, std::weak_ptr<WsSession> session) {
        std::lock_guard lock(mutex);
        sessions.emplace(id, std::move(session));
    }
    void Unregister(ConnectionId id) {
        std::lock_guard lock(mutex);
        sessions.erase(id);
        if (sessions.empty()) idle.notify_all();
    }
    std::shared_ptr<WsSession> Find(ConnectionId id) const {
        std::lock_guard lock(mutex);
        auto it = sessions.find(id);
        return it == sessions.end() ? nullptr : it->second.lock();
    }
};

namespace {

// One Socket.IO connection. Every handler runs on the connection's strand (the executor its socket
// was accepted with), so the members need no lock; other threads reach it only through Post*.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(std::shared_ptr<SocketIoServer::Impl> server, beast::tcp_stream&& stream, std::string remote,
              ConnectionId id)
        : server_(std::move(server)), net_(server_->options.net), codec_(server_->codec), ws_(std::move(stream)),
          executor_(ws_.get_executor()), ping_timer_(executor_), pong_timer_(executor_),
          connect_timer_(executor_), close_timer_(executor_), remote_(std::move(remote)), id_(id) {}

    void Start(http::request<http::string_body> request) {
        request_ = std::move(request);
        ws_.set_option(websocket::stream_base::timeout{milliseconds(net_.close_timeout_ms),
                                                       websocket::stream_base::none(), false});
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "spades-server"); }));
        ws_.read_message_max(net_.max_payload);
        ws_.auto_fragment(false);
        ws_.text(true);
        ws_.async_accept(request_, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
    }

    // Any thread. Messages posted from one thread keep their order: the strand runs them FIFO.
    void PostSend(nlohmann::ordered_json message) {
        asio::post(executor_, [self = shared_from_this(), m = std::move(message)] { self->SendMessage(m); });
    }
    void PostClose() {
        asio::post(executor_, [self = shared_from_this()] { self->GracefulClose(); });
    }

private:
    enum class Stage { Accepting, Open, Connected, Closing, Done };

    void OnAccept(error_code ec) {
        if (ec) {
            spdlog::debug("connection {} from {}: WebSocket handshake failed: {}", id_, remote_, ec.message());
            return Finish();
        }
        request_ = {};
        stage_ = Stage::Open;
        server_->Register(id_, weak_from_this());
        spdlog::info("connection {} from {} open", id_, remote_);
        wire::EioOpen open;
        open.sid = RandomId();
        open.ping_interval_ms = net_.ping_interval_ms;
        open.ping_timeout_ms = net_.ping_timeout_ms;
        open.max_payload = static_cast<std::int64_t>(net_.max_payload);
        Enqueue(wire::EncodeEioOpen(open));
        connect_timer_.expires_after(milliseconds(net_.connect_timeout_ms));
        connect_timer_.async_wait([self = shared_from_this()](error_code e) {
            if (!e && self->stage_ == Stage::Open) self->CloseNow(websocket::close_code::normal, "no Socket.IO connect in time");
        });
        SchedulePing();
        // Stop() may have run while the handshake was under way, before this connection was listed.
        if (server_->stopped) GracefulClose();
        DoRead();
    }

    void DoRead() {
        ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
    }

    void OnRead(error_code ec, std::size_t) {
        if (ec) {
            if (ec == websocket::error::message_too_big) {
                spdlog::warn("connection {}: message over {} bytes; closed with 1009", id_, net_.max_payload);
            } else if (ec != websocket::error::closed && ec != asio::error::operation_aborted) {
                spdlog::debug("connection {}: read ended: {}", id_, ec.message());
            }
            return Finish();
        }
        if (stage_ == Stage::Done) return;
        if (!ws_.got_text()) {
            buffer_.consume(buffer_.size());
            ProtocolClose("binary frame");
        } else {
            const std::string frame = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            if (stage_ == Stage::Open || stage_ == Stage::Connected) Dispatch(frame);
        }
        if (stage_ != Stage::Done) DoRead();
    }

    void Dispatch(const std::string& frame) {
        std::string why;
        const std::optional<wire::EioPacket> eio = wire::ParseEio(frame, &why);
        if (!eio) return ProtocolClose("Engine.IO packet refused: " + why);
        switch (eio->type) {
            case wire::EioType::Pong: return OnPong();
            case wire::EioType::Ping: return Enqueue("3" + std::string(eio->data));   // a v3-style probe
            case wire::EioType::Message: return OnSocketIo(eio->data);
            case wire::EioType::Close: return CloseNow(websocket::close_code::normal, "client closed");
            case wire::EioType::Open:
            case wire::EioType::Upgrade:
            case wire::EioType::Noop: return;   // nothing to do on a WebSocket-only server
        }
    }

    void OnSocketIo(std::string_view data) {
        std::string why;
        std::optional<wire::SioPacket> packet = wire::ParseSio(data, &why);
        if (!packet) return ProtocolClose("Socket.IO packet refused: " + why);
        if (packet->type == wire::SioType::Connect) {
            if (packet->nsp != "/") return Enqueue(wire::EncodeSioConnectError(packet->nsp, "Invalid namespace"));
            if (stage_ == Stage::Connected) return ProtocolClose("second connect to /");
            connect_timer_.cancel();
            stage_ = Stage::Connected;
            Enqueue(wire::EncodeSioConnectAck(RandomId()));
            opened_ = true;
            CallGame("OnOpen", id_, [&] { server_->handler->OnOpen(id_, remote_); });
            return;
        }
        if (stage_ != Stage::Connected) return ProtocolClose("packet before the Socket.IO connect");
        if (packet->nsp != "/") return ProtocolClose("packet for a namespace that is not connected");
        switch (packet->type) {
            case wire::SioType::Event: return OnEvent(*packet);
            case wire::SioType::Disconnect: return CloseNow(websocket::close_code::normal, "client disconnected");
            case wire::SioType::Ack: return;   // the server never asks for acknowledgements
            default: return ProtocolClose("packet type a client does not send");
        }
    }

    void OnEvent(wire::SioPacket& packet) {
        if (packet.event == "hb") return Enqueue(wire::EncodeSioEvent("hb", nlohmann::ordered_json::object()));
        if (packet.event != "req") {
            spdlog::debug("connection {}: event \"{}\" ignored", id_, Clip(packet.event));
            return;
        }
        nlohmann::json argument = packet.data.is_array() && !packet.data.empty() ? std::move(packet.data[0])
                                                                                 : nlohmann::json();
        std::string why;
        std::optional<nlohmann::json> envelope = codec_.Unwrap(std::move(argument), &why);
        if (!envelope) {
            spdlog::warn("connection {}: \"req\" dropped: {}", id_, why);
            return;
        }
        if (spdlog::should_log(spdlog::level::debug)) {
            spdlog::debug("connection {} req {}", id_, Clip(wire::RedactedText(*envelope), 2000));
        }
        CallGame("OnRequest", id_, [&] { server_->handler->OnRequest(id_, std::move(*envelope)); });
    }

    void SendMessage(const nlohmann::ordered_json& message) {
        if (stage_ != Stage::Connected) return;
        std::string why;
        std::optional<nlohmann::ordered_json> argument = codec_.Wrap(message, &why);
        if (!argument) {
            spdlog::error("connection {}: message not sent: {}", id_, why);
            return;
        }
        if (spdlog::should_log(spdlog::level::debug)) {
            spdlog::debug("connection {} res {}", id_, Clip(wire::RedactedText(message), 2000));
        }
        Enqueue(wire::EncodeSioEvent("res", *argument));
    }

    // Pings follow the reference server: one ping, then the next one a ping interval after its pong.
    void SchedulePing() {
        ping_timer_.expires_after(milliseconds(net_.ping_interval_ms));
        ping_timer_.async_wait([self = shared_from_this()](error_code ec) {
            if (ec || self->stage_ >= Stage::Closing) return;
            self->SendPing();
        });
    }

    void SendPing() {
        const std::uint64_t seq = ++ping_seq_;
        awaiting_pong_ = true;
        Enqueue(wire::EncodeEioPing());
        pong_timer_.expires_after(milliseconds(net_.ping_timeout_ms));
        pong_timer_.async_wait([self = shared_from_this(), seq](error_code ec) {
            // A pong handled just before this ran leaves awaiting_pong_ clear or the sequence moved on.
            if (ec || !self->awaiting_pong_ || seq != self->ping_seq_) return;
            self->Abort("no pong within the ping timeout");
        });
    }

    void OnPong() {
        if (!awaiting_pong_) return;
        awaiting_pong_ = false;
        pong_timer_.cancel();
        SchedulePing();
    }

    void Enqueue(std::string frame) {
        if (stage_ >= Stage::Closing) return;
        queued_bytes_ += frame.size();
        queue_.push_back(std::move(frame));
        if (queue_.size() > net_.queue_max_messages || queued_bytes_ > net_.queue_max_bytes) {
            spdlog::warn("connection {}: client is not reading ({} messages, {} bytes waiting); disconnected", id_,
                         queue_.size(), queued_bytes_);
            return Abort("write queue over its bound");
        }
        if (!writing_) DoWrite();
    }

    void DoWrite() {
        writing_ = true;
        ws_.async_write(asio::buffer(queue_.front()), beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
    }

    void OnWrite(error_code ec, std::size_t) {
        writing_ = false;
        if (stage_ == Stage::Done || aborted_) return;
        if (ec) return Abort("write failed: " + ec.message());
        queued_bytes_ -= queue_.front().size();
        queue_.pop_front();
        if (!queue_.empty()) return DoWrite();
        if (close_pending_) StartClose();
    }

    // The server's own disconnect: the Socket.IO disconnect packet and whatever was queued before it
    // are written first, then the WebSocket closes normally.
    void GracefulClose() {
        // A connection still in its handshake is not listed yet; it checks `stopped` when it opens.
        if (stage_ >= Stage::Closing || stage_ == Stage::Accepting) return;
        if (stage_ == Stage::Connected) Enqueue(wire::EncodeSioDisconnect());
        if (stage_ >= Stage::Closing) return;   // the disconnect packet itself passed the bound
        BeginClosing(websocket::close_code::normal, "closed by the server");
        if (!writing_) StartClose();
    }

    // Closes without writing what is still queued (the frame being written completes first).
    void CloseNow(websocket::close_code code, const std::string& reason) {
        if (stage_ >= Stage::Closing) return;
        BeginClosing(code, reason);
        while (queue_.size() > (writing_ ? 1u : 0u)) {
            queued_bytes_ -= queue_.back().size();
            queue_.pop_back();
        }
        if (!writing_) StartClose();
    }

    void ProtocolClose(const std::string& reason) {
        spdlog::warn("connection {}: {}; closing", id_, Clip(reason, 200));
        CloseNow(websocket::close_code::protocol_error, reason);
    }

    void BeginClosing(websocket::close_code code, const std::string& reason) {
        spdlog::debug("connection {}: closing: {}", id_, reason);
        stage_ = Stage::Closing;
        close_code_ = code;
        close_pending_ = true;
        CancelTimers();
        // A peer that neither reads the queue nor answers the close frame is cut off.
        close_timer_.expires_after(milliseconds(net_.close_timeout_ms));
        close_timer_.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec && self->stage_ != Stage::Done) self->Abort("close did not complete in time");
        });
    }

    void StartClose() {
        if (close_started_ || aborted_) return;
        close_started_ = true;
        ws_.async_close(close_code_, [self = shared_from_this()](error_code ec) {
            if (ec && self->stage_ != Stage::Done) self->Abort("close failed: " + ec.message());
        });
    }

    // Drops the TCP connection at once; the pending read then completes and calls Finish().
    void Abort(const std::string& reason) {
        if (aborted_ || stage_ == Stage::Done) return;
        aborted_ = true;
        if (stage_ < Stage::Closing) stage_ = Stage::Closing;
        spdlog::info("connection {}: dropped: {}", id_, reason);
        CancelTimers();
        close_timer_.cancel();
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    void CancelTimers() {
        ping_timer_.cancel();
        pong_timer_.cancel();
        connect_timer_.cancel();
        awaiting_pong_ = false;
    }

    void Finish() {
        if (stage_ == Stage::Done) return;
        const bool listed = stage_ != Stage::Accepting;
        stage_ = Stage::Done;
        CancelTimers();
        close_timer_.cancel();
        error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        if (listed) {
            server_->Unregister(id_);
            spdlog::info("connection {} closed", id_);
        }
        if (opened_) CallGame("OnClose", id_, [&] { server_->handler->OnClose(id_); });
    }

    std::shared_ptr<SocketIoServer::Impl> server_;
    const NetSettings& net_;
    wire::PayloadCodec codec_;
    websocket::stream<beast::tcp_stream> ws_;
    asio::any_io_executor executor_;
    asio::steady_timer ping_timer_;
    asio::steady_timer pong_timer_;
    asio::steady_timer connect_timer_;
    asio::steady_timer close_timer_;
    std::string remote_;
    ConnectionId id_;
    http::request<http::string_body> request_;   // kept for the duration of the WebSocket handshake
    beast::flat_buffer buffer_;

    Stage stage_ = Stage::Accepting;
    bool opened_ = false;                 // OnOpen ran, so OnClose is owed
    bool writing_ = false;                // one write in flight at most
    bool close_pending_ = false;          // close once the frame in flight (or the queue) is written
    bool close_started_ = false;
    bool aborted_ = false;
    bool awaiting_pong_ = false;
    std::uint64_t ping_seq_ = 0;
    websocket::close_code close_code_ = websocket::close_code::normal;
    std::deque<std::string> queue_;       // the front is the frame being written
    std::size_t queued_bytes_ = 0;
};

// One TCP connection until it becomes a WebSocket: HTTP requests with keep-alive.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(std::shared_ptr<SocketIoServer::Impl> server, tcp::socket&& socket, std::string remote)
        : server_(std::move(server)), net_(server_->options.net), stream_(std::move(socket)),
          remote_(std::move(remote)) {}

    void Start() { DoRead(); }

private:
    void DoRead() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(net_.http_header_limit, UINT32_MAX)));
        // No route takes more; a larger Content-Length is refused as soon as the headers are in.
        parser_->body_limit(server_->max_route_body);
        stream_.expires_after(milliseconds(net_.http_idle_timeout_ms));
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&HttpSession::OnHeader, shared_from_this()));
    }

    void OnHeader(error_code ec, std::size_t) {
        if (ec) return OnReadError(ec);
        const auto& request = parser_->get();
        const TargetParts parts = SplitTarget(Sv(request.target()));
        if (parts.path.starts_with("/socket.io/")) return OnEngineIo(parts.query);
        route_ = server_->routes.Find(Sv(request.method_string()), parts.path);
        // A body left unread on this connection would be taken for the next request: close instead.
        if (!route_) return Reply(NotFoundAnswer(), !parser_->is_done());
        if (parser_->is_done()) return Handle();
        if (route_->max_body == 0 ||
            (parser_->content_length() && *parser_->content_length() > route_->max_body)) {
            return Reply({413, "text/plain; charset=utf-8", "request too large"}, true);
        }
        parser_->body_limit(route_->max_body);
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::OnBody, shared_from_this()));
    }

    void OnBody(error_code ec, std::size_t) {
        if (ec) return OnReadError(ec);
        Handle();
    }

    void OnReadError(error_code ec) {
        if (ec == http::error::end_of_stream) {
            error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        if (ec == http::error::header_limit || ec == http::error::body_limit) {
            return Reply({413, "text/plain; charset=utf-8", "request too large"}, true);
        }
        // A malformed request gets an answer; timeouts, resets and a peer gone mid-request do not.
        if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
            ec != http::error::partial_message) {
            return Reply({400, "text/plain; charset=utf-8", "bad request"}, true);
        }
    }

    void OnEngineIo(std::string_view query) {
        auto& request = parser_->get();
        const bool upgrade = websocket::is_upgrade(request);
        if (auto refusal = CheckEngineIoHandshake(Sv(request.method_string()), query, upgrade)) {
            spdlog::debug("http {}: Socket.IO handshake refused: {}", remote_, refusal->message);
            return Reply({400, "application/json", refusal->Json()}, true);
        }
        if (!parser_->is_done()) return Reply({400, "text/plain; charset=utf-8", "bad request"}, true);
        if (server_->stopped) return;
        stream_.expires_never();
        const ConnectionId id = server_->next_id++;
        auto session = std::make_shared<WsSession>(server_, std::move(stream_), remote_, id);
        session->Start(parser_->release());
    }

    void Handle() {
        const auto& request = parser_->get();
        const std::string_view target = Sv(request.target());
        HttpRequestView view{Sv(request.method_string()), target, SplitTarget(target).path,
                             Sv(request[http::field::content_type]), request.body()};
        HttpAnswer answer;
        try {
            answer = route_->handler(view);
        } catch (const std::exception& e) {
            spdlog::error("http {}: handler for {} threw: {}", remote_, route_->path, e.what());
            answer = {500, "text/plain; charset=utf-8", "internal error"};
        }
        Reply(std::move(answer), !request.keep_alive());
    }

    void Reply(HttpAnswer answer, bool close) {
        const unsigned version = parser_ && parser_->get().version() ? parser_->get().version() : 11;
        response_ = {};
        response_.version(version);
        response_.result(answer.status);
        response_.set(http::field::server, "spades-server");
        response_.set(http::field::content_type, answer.content_type);
        response_.body() = std::move(answer.body);
        response_.keep_alive(!close);
        response_.prepare_payload();
        stream_.expires_after(milliseconds(net_.http_idle_timeout_ms));
        http::async_write(stream_, response_, beast::bind_front_handler(&HttpSession::OnWrite, shared_from_this()));
    }

    void OnWrite(error_code ec, std::size_t) {
        if (ec) return;
        if (!response_.keep_alive()) {
            error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
        }
        DoRead();
    }

    std::shared_ptr<SocketIoServer::Impl> server_;
    const NetSettings& net_;
    beast::tcp_stream stream_;
    std::string remote_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    const HttpRoutes::Route* route_ = nullptr;
    http::response<http::string_body> response_;   // kept alive while it is written
};

}  // namespace

void SocketIoServer::Impl::DoAccept() {
    acceptor.async_accept(asio::make_strand(io), beast::bind_front_handler(&Impl::OnAccept, shared_from_this()));
}

void SocketIoServer::Impl::OnAccept(error_code ec, tcp::socket socket) {
    if (stopped) return;
    if (ec) {
        if (ec == asio::error::operation_aborted) return;
        // Out of descriptors and the like: pause instead of spinning on the same error.
        spdlog::warn("accept failed: {}; retrying", ec.message());
        accept_retry.expires_after(milliseconds(100));
        accept_retry.async_wait([self = shared_from_this()](error_code e) {
            if (!e) self->DoAccept();
        });
        return;
    }
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const auto remote_endpoint = socket.remote_endpoint(ignored);
    std::make_shared<HttpSession>(shared_from_this(), std::move(socket), Describe(remote_endpoint))->Start();
    DoAccept();
}

SocketIoServer::SocketIoServer(asio::io_context& io, SocketIoServerOptions options)
    : impl_(std::make_shared<Impl>(io, std::move(options))) {}

SocketIoServer::~SocketIoServer() { Stop(); }

void SocketIoServer::SetHandler(RequestHandler& handler) { impl_->handler = &handler; }

HttpRoutes& SocketIoServer::Routes() { return impl_->routes; }

bool SocketIoServer::Start(std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (impl_->started.exchange(true)) return fail("already started");
    const NetSettings& net = impl_->options.net;
    if (net.ping_interval_ms <= 0 || net.ping_timeout_ms <= 0 || net.connect_timeout_ms <= 0 ||
        net.close_timeout_ms <= 0 || net.http_idle_timeout_ms <= 0) {
        return fail("every duration must be positive");
    }
    if (net.max_payload == 0 || net.queue_max_messages == 0 || net.queue_max_bytes == 0) {
        return fail("max payload and queue bounds must be positive");
    }

    std::string why;
    auto codec = wire::PayloadCodec::Create(impl_->options.encryption, impl_->options.key, impl_->options.iv, &why);
    if (!codec) return fail("encryption: " + why);
    impl_->codec = *codec;

    std::string config_body = wire::DumpJson(impl_->options.config);
    const bool encrypted = impl_->options.encryption == wire::Encryption::On;
    if (encrypted) {
        std::optional<std::string> sealed = impl_->codec.GetCipher()->Encrypt(config_body, &why);
        if (!sealed) return fail("encrypting the configuration: " + why);
        config_body = std::move(*sealed);
    }
    AddStandardRoutes(impl_->routes, std::move(config_body), encrypted,
                      std::make_shared<ImageFiles>(impl_->options.images_dir, net.image_max_bytes));
    impl_->max_route_body = impl_->routes.LargestBody();

    error_code ec;
    const auto address = asio::ip::make_address(impl_->options.host, ec);
    if (ec) return fail("bad listen address \"" + impl_->options.host + "\": " + ec.message());
    const tcp::endpoint endpoint(address, impl_->options.port);
    auto& acceptor = impl_->acceptor;
    if (acceptor.open(endpoint.protocol(), ec); ec) return fail("open: " + ec.message());
    if (acceptor.set_option(asio::socket_base::reuse_address(true), ec); ec) return fail("reuse_address: " + ec.message());
    if (acceptor.bind(endpoint, ec); ec) {
        return fail("bind " + impl_->options.host + ":" + std::to_string(impl_->options.port) + ": " + ec.message());
    }
    if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) return fail("listen: " + ec.message());
    impl_->port = acceptor.local_endpoint().port();
    asio::post(acceptor.get_executor(), [impl = impl_] { impl->DoAccept(); });
    return true;
}

std::uint16_t SocketIoServer::Port() const { return impl_->port; }

void SocketIoServer::Stop() {
    if (impl_->stopped.exchange(true)) return;
    asio::post(impl_->acceptor.get_executor(), [impl = impl_] {
        error_code ignored;
        impl->acceptor.close(ignored);
        impl->accept_retry.cancel();
    });
    std::vector<std::shared_ptr<WsSession>> open;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& [id, weak] : impl_->sessions) {
            if (auto session = weak.lock()) open.push_back(std::move(session));
        }
    }
    for (auto& session : open) session->PostClose();
}

bool SocketIoServer::WaitForConnections(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->idle.wait_for(lock, timeout, [&] { return impl_->sessions.empty(); });
}

std::size_t SocketIoServer::ConnectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->sessions.size();
}

void SocketIoServer::Send(ConnectionId id, const nlohmann::ordered_json& message) {
    if (auto session = impl_->Find(id)) session->PostSend(message);
}

void SocketIoServer::Close(ConnectionId id) {
    if (auto session = impl_->Find(id)) session->PostClose();
}

}  // namespace server
