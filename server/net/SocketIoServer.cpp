#include "server/net/SocketIoServer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <spdlog/spdlog.h>

#include "server/net/EngineIoHandshake.h"
#include "server/net/EventFrame.h"
#include "server/net/HttpRoutes.h"
#include "server/net/ImageFiles.h"
#include "server/net/IoPool.h"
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
using Frame = std::shared_ptr<const std::string>;

namespace {

class WsSession;

// The frames waiting to be written, oldest first: a vector and a read position. Unlike a deque it
// holds no block until the first frame, which matters for many idle connections.
class FrameQueue {
public:
    bool empty() const { return head_ == frames_.size(); }
    std::size_t size() const { return frames_.size() - head_; }
    const Frame& front() const { return frames_[head_]; }
    const Frame& back() const { return frames_.back(); }
    void push_back(Frame frame) { frames_.push_back(std::move(frame)); }
    void pop_front() {
        frames_[head_++].reset();
        if (head_ == frames_.size()) {
            frames_.clear();
            head_ = 0;
        } else if (head_ >= 32 && head_ * 2 >= frames_.size()) {   // a queue that never drains
            frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }
    void pop_back() {
        frames_.pop_back();
        if (head_ == frames_.size()) {
            frames_.clear();
            head_ = 0;
        }
    }

private:
    std::vector<Frame> frames_;
    std::size_t head_ = 0;
};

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

class WsSession;

}  // namespace

struct SocketIoServer::Impl : std::enable_shared_from_this<SocketIoServer::Impl> {
    Impl(asio::io_context& io_context, SocketIoServerOptions opts, std::function<asio::any_io_executor()> place)
        : io(io_context), place_connection(std::move(place)), options(std::move(opts)),
          acceptor(asio::make_strand(io_context)), accept_retry(acceptor.get_executor()) {}

    asio::io_context& io;
    // The executor of the next connection: a strand of a shared context, or a reactor that one thread
    // runs (which serialises its handlers without a strand's queue and lock).
    std::function<asio::any_io_executor()> place_connection;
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
    std::atomic<std::uint64_t> codec_serial{0};   // set by Start(); tells the threads' codec copies apart

    // The open connections, spread over shards so that senders on different threads seldom meet.
    // A shard to a cache line: threads working on different shards do not contend for one line.
    struct alignas(64) Shard {
        mutable std::mutex mutex;
        std::unordered_map<ConnectionId, std::weak_ptr<WsSession>> sessions;
    };
    static constexpr std::size_t kShards = 32;
    std::array<Shard, kShards> shards;
    std::atomic<std::size_t> session_count{0};
    mutable std::mutex mutex;                // guards nothing but the wait on `idle`
    mutable std::condition_variable idle;

    void DoAccept();
    void OnAccept(error_code ec, tcp::socket socket);

    Shard& ShardOf(ConnectionId id) { return shards[id % kShards]; }
    const Shard& ShardOf(ConnectionId id) const { return shards[id % kShards]; }

    void Register(ConnectionId id, std::weak_ptr<WsSession> session) {
        Shard& shard = ShardOf(id);
        std::lock_guard lock(shard.mutex);
        if (shard.sessions.emplace(id, std::move(session)).second) ++session_count;
    }
    void Unregister(ConnectionId id) {
        Shard& shard = ShardOf(id);
        bool last = false;
        {
            std::lock_guard lock(shard.mutex);
            if (shard.sessions.erase(id) == 0) return;
            last = --session_count == 0;
        }
        if (last) {
            { std::lock_guard lock(mutex); }   // a waiter between its check and its wait sees the change
            idle.notify_all();
        }
    }
    std::shared_ptr<WsSession> Find(ConnectionId id) const {
        const Shard& shard = ShardOf(id);
        std::lock_guard lock(shard.mutex);
        auto it = shard.sessions.find(id);
        return it == shard.sessions.end() ? nullptr : it->second.lock();
    }
    std::vector<std::shared_ptr<WsSession>> All() const {
        std::vector<std::shared_ptr<WsSession>> open;
        for (const Shard& shard : shards) {
            std::lock_guard lock(shard.mutex);
            for (const auto& [id, weak] : shard.sessions) {
                if (auto session = weak.lock()) open.push_back(std::move(session));
            }
        }
        return open;
    }

    // The "res" frame for `message`, encrypted when encryption is on. Any thread: the cipher keeps
    // state, so each thread encrypts with its own copy of the codec.
    Frame Encode(const nlohmann::ordered_json& message) {
        if (options.encryption == wire::Encryption::Off) {
            return std::make_shared<const std::string>(EncodeEventFrame("res", message));
        }
        const std::uint64_t serial = codec_serial.load(std::memory_order_acquire);
        if (serial == 0) return nullptr;   // not started: there is no connection to send to
        struct Local {
            std::uint64_t serial = 0;
            std::optional<wire::PayloadCodec> codec;
        };
        thread_local Local local;
        if (local.serial != serial) {
            local.codec = codec;
            local.serial = serial;
        }
        std::string why;
        std::optional<nlohmann::ordered_json> argument = local.codec->Wrap(message, &why);
        if (!argument) {
            spdlog::error("message not sent: {}", why);
            return nullptr;
        }
        return std::make_shared<const std::string>(EncodeEventFrame("res", *argument));
    }
};

namespace {

// The connection whose request this thread is handing to the game: an answer sent during that call goes
// straight to it, without a look-up in the connection table.
struct Answering {
    const SocketIoServer::Impl* server = nullptr;
    ConnectionId id = 0;
    WsSession* session = nullptr;
};
thread_local Answering answering;

// One Socket.IO connection. Every handler runs on the connection's strand (the executor its socket
// was accepted with: a strand, or a reactor run by one thread), so the members need no lock; other
// threads reach it only through Post*.
//
// Idle connections are many, so the object is kept small: one timer serves every deadline (the
// Socket.IO connect, the next ping, the pong, the close), and the read buffer is released after
// each message.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    WsSession(std::shared_ptr<SocketIoServer::Impl> server, tcp::socket&& socket, std::string remote, ConnectionId id)
        : server_(std::move(server)), ws_(std::move(socket)), timer_(ws_.get_executor()), remote_(std::move(remote)),
          id_(id) {}

    void Start(http::request<http::string_body> request) {
        const NetSettings& net = Net();
        request_ = std::make_unique<http::request<http::string_body>>(std::move(request));
        ws_.set_option(websocket::stream_base::timeout{milliseconds(net.close_timeout_ms),
                                                       websocket::stream_base::none(), false});
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "spades-server"); }));
        ws_.read_message_max(net.max_payload);
        ws_.auto_fragment(false);
        ws_.text(true);
        ws_.async_accept(*request_, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
    }

    // Any thread: false once the connection no longer sends messages, so that nobody encodes one for it.
    bool TakesMessages() const { return takes_messages_.load(std::memory_order_relaxed); }

    // Any thread. Frames posted from one thread keep their order: the strand runs them FIFO. On the
    // connection's own strand (a handler answering the request it is given) the frame is queued at
    // once, so that a flood of answers meets the queue bound as it grows.
    void SendFrame(Frame frame) {
        if (OnOwnStrand()) {
            if (stage_ == Stage::Connected) Enqueue(std::move(frame));
            return;
        }
        asio::post(ws_.get_executor(), [self = shared_from_this(), f = std::move(frame)]() mutable {
            if (self->stage_ == Stage::Connected) self->Enqueue(std::move(f));
        });
    }
    void PostClose() {
        asio::post(ws_.get_executor(), [self = shared_from_this()] { self->GracefulClose(); });
    }

private:
    enum class Stage : std::uint8_t { Accepting, Open, Connected, Closing, Done };
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::time_point kNever = Clock::time_point::max();

    const NetSettings& Net() const { return server_->options.net; }

    // On a pool's reactor the connection's handlers run on the one thread that runs that reactor.
    bool OnOwnStrand() {
        const asio::any_io_executor& executor = ws_.get_executor();
        if (const auto* reactor = executor.target<asio::io_context::executor_type>()) {
            return reactor->running_in_this_thread();
        }
        const auto* strand = executor.target<asio::strand<asio::io_context::executor_type>>();
        return strand && strand->running_in_this_thread();
    }
    static Clock::time_point In(int ms) { return Clock::now() + milliseconds(ms); }

    void OnAccept(error_code ec) {
        if (ec) {
            spdlog::debug("connection {} from {}: WebSocket handshake failed: {}", id_, remote_, ec.message());
            return Finish();
        }
        request_.reset();
        stage_ = Stage::Open;
        server_->Register(id_, weak_from_this());
        spdlog::info("connection {} from {} open", id_, remote_);
        const NetSettings& net = Net();
        wire::EioOpen open;
        open.sid = RandomId();
        open.ping_interval_ms = net.ping_interval_ms;
        open.ping_timeout_ms = net.ping_timeout_ms;
        open.max_payload = static_cast<std::int64_t>(net.max_payload);
        Enqueue(wire::EncodeEioOpen(open));
        connect_deadline_ = In(net.connect_timeout_ms);
        SchedulePing();   // arms the timer for both deadlines
        // Stop() may have run while the handshake was under way, before this connection was listed.
        if (server_->stopped) GracefulClose();
        DoRead();
    }

    // The read waits with a buffer of kFirstRead bytes: most requests fit in it whole, and an idle
    // connection holds no more than that. A longer message is read on into the same buffer.
    static constexpr std::size_t kFirstRead = 256;

    void DoRead() {
        ws_.async_read_some(buffer_, kFirstRead, beast::bind_front_handler(&WsSession::OnReadSome, shared_from_this()));
    }

    void OnReadSome(error_code ec, std::size_t bytes) {
        if (ec || ws_.is_message_done()) return OnRead(ec, bytes);
        ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
    }

    void OnRead(error_code ec, std::size_t) {
        if (ec) {
            if (ec == websocket::error::message_too_big) {
                spdlog::warn("connection {}: message over {} bytes; closed with 1009", id_, Net().max_payload);
            } else if (ec != websocket::error::closed && ec != asio::error::operation_aborted) {
                spdlog::debug("connection {}: read ended: {}", id_, ec.message());
            }
            return Finish();
        }
        if (stage_ == Stage::Done) return;
        if (!ws_.got_text()) {
            ReleaseBuffer();
            ProtocolClose("binary frame");
        } else {
            const auto data = buffer_.data();
            const std::string_view frame(static_cast<const char*>(data.data()), data.size());
            if (stage_ == Stage::Open || stage_ == Stage::Connected) Dispatch(frame);
            ReleaseBuffer();
        }
        if (stage_ != Stage::Done) DoRead();
    }

    // An idle connection holds no read buffer; the next message allocates one as large as it needs.
    void ReleaseBuffer() {
        buffer_.consume(buffer_.size());
        buffer_.shrink_to_fit();
    }

    void Dispatch(std::string_view frame) {
        std::string why;
        const std::optional<wire::EioPacket> eio = wire::ParseEio(frame, &why);
        if (!eio) return ProtocolClose("Engine.IO packet refused: " + why);
        switch (eio->type) {
            case wire::EioType::Pong: return OnPong();
            case wire::EioType::Ping: return Enqueue("3" + std::string(eio->data));   // a v3-style probe
            case wire::EioType::Message: return OnSocketIo(eio->data, frame.size());
            case wire::EioType::Close: return CloseNow(websocket::close_code::normal, "client closed");
            case wire::EioType::Open:
            case wire::EioType::Upgrade:
            case wire::EioType::Noop: return;   // nothing to do on a WebSocket-only server
        }
    }

    void OnSocketIo(std::string_view data, std::size_t frame_bytes) {
        std::string why;
        std::optional<wire::SioPacket> packet = wire::ParseSio(data, &why);
        if (!packet) return ProtocolClose("Socket.IO packet refused: " + why);
        if (packet->type == wire::SioType::Connect) {
            if (packet->nsp != "/") return Enqueue(wire::EncodeSioConnectError(packet->nsp, "Invalid namespace"));
            if (stage_ == Stage::Connected) return ProtocolClose("second connect to /");
            connect_deadline_ = kNever;
            stage_ = Stage::Connected;
            takes_messages_ = true;
            Enqueue(wire::EncodeSioConnectAck(RandomId()));
            opened_ = true;
            CallGame("OnOpen", id_, [&] { server_->handler->OnOpen(id_, remote_); });
            return;
        }
        if (stage_ != Stage::Connected) return ProtocolClose("packet before the Socket.IO connect");
        if (packet->nsp != "/") return ProtocolClose("packet for a namespace that is not connected");
        switch (packet->type) {
            case wire::SioType::Event: return OnEvent(*packet, frame_bytes);
            case wire::SioType::Disconnect: return CloseNow(websocket::close_code::normal, "client disconnected");
            case wire::SioType::Ack: return;   // the server never asks for acknowledgements
            default: return ProtocolClose("packet type a client does not send");
        }
    }

    void OnEvent(wire::SioPacket& packet, std::size_t frame_bytes) {
        if (packet.event == "hb") return Enqueue(EncodeEventFrame("hb", nlohmann::ordered_json::object()));
        if (packet.event != "req") {
            spdlog::debug("connection {}: event \"{}\" ignored", id_, Clip(packet.event));
            return;
        }
        nlohmann::json argument = packet.data.is_array() && !packet.data.empty() ? std::move(packet.data[0])
                                                                                 : nlohmann::json();
        std::string why;
        std::optional<nlohmann::json> envelope = server_->codec.Mode() == wire::Encryption::Off
                                                     ? server_->codec.Unwrap(std::move(argument), &why)
                                                     : Codec().Unwrap(std::move(argument), &why);
        if (!envelope) {
            spdlog::warn("connection {}: \"req\" dropped: {}", id_, why);
            return;
        }
        if (spdlog::should_log(spdlog::level::debug)) {
            spdlog::debug("connection {} req {}", id_, Clip(wire::RedactedText(*envelope), 2000));
        }
        const Answering outer = answering;
        answering = {server_.get(), id_, this};
        CallGame("OnRequest", id_, [&] { server_->handler->OnFramedRequest(id_, std::move(*envelope), frame_bytes); });
        answering = outer;
    }

    // The decrypting codec, made when the first encrypted request comes in.
    wire::PayloadCodec& Codec() {
        if (!codec_) codec_ = std::make_unique<wire::PayloadCodec>(server_->codec);
        return *codec_;
    }

    // ---- The one timer ----

    // Points the timer at the earliest deadline still set; a wait it replaces ends as aborted.
    void Arm() {
        const Clock::time_point next =
            std::min(std::min(connect_deadline_, ping_at_), std::min(pong_deadline_, close_deadline_));
        if (next == armed_for_) return;
        armed_for_ = next;
        ++timer_serial_;
        if (next == kNever) {
            timer_.cancel();
            return;
        }
        timer_.expires_at(next);
        timer_.async_wait([self = shared_from_this(), serial = timer_serial_](error_code ec) {
            if (ec || serial != self->timer_serial_) return;
            self->armed_for_ = kNever;
            self->OnTimer();
        });
    }

    void OnTimer() {
        if (stage_ == Stage::Done) return;
        const Clock::time_point now = Clock::now();
        if (close_deadline_ <= now) {
            close_deadline_ = kNever;
            // A peer that neither reads the queue nor answers the close frame is cut off.
            return Abort("close did not complete in time");
        }
        if (connect_deadline_ <= now) {
            connect_deadline_ = kNever;
            if (stage_ == Stage::Open) CloseNow(websocket::close_code::normal, "no Socket.IO connect in time");
        }
        if (pong_deadline_ <= now) {
            pong_deadline_ = kNever;
            if (awaiting_pong_ && stage_ < Stage::Closing) return Abort("no pong within the ping timeout");
        }
        if (ping_at_ <= now) {
            ping_at_ = kNever;
            if (stage_ < Stage::Closing) SendPing();
        }
        if (stage_ != Stage::Done && !aborted_) Arm();
    }

    // Pings follow the reference server: one ping, then the next one a ping interval after its pong.
    void SchedulePing() {
        ping_at_ = In(Net().ping_interval_ms);
        Arm();
    }

    void SendPing() {
        awaiting_pong_ = true;
        Enqueue(wire::EncodeEioPing());
        if (stage_ >= Stage::Closing) return;   // the ping itself passed the queue bound
        pong_deadline_ = In(Net().ping_timeout_ms);
        Arm();
    }

    void OnPong() {
        if (!awaiting_pong_) return;
        awaiting_pong_ = false;
        pong_deadline_ = kNever;
        SchedulePing();
    }

    // ---- Writing ----

    void Enqueue(std::string frame) { Enqueue(std::make_shared<const std::string>(std::move(frame))); }

    void Enqueue(Frame frame) {
        if (stage_ >= Stage::Closing) return;
        const NetSettings& net = Net();
        queued_bytes_ += frame->size();
        queue_.push_back(std::move(frame));
        if (queue_.size() > net.queue_max_messages || queued_bytes_ > net.queue_max_bytes) {
            spdlog::warn("connection {}: client is not reading ({} messages, {} bytes waiting); disconnected", id_,
                         queue_.size(), queued_bytes_);
            return Abort("write queue over its bound");
        }
        if (!writing_) DoWrite();
    }

    void DoWrite() {
        writing_ = true;
        ws_.async_write(asio::buffer(*queue_.front()), beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
    }

    void OnWrite(error_code ec, std::size_t) {
        writing_ = false;
        if (stage_ == Stage::Done || aborted_) return;
        if (ec) return Abort("write failed: " + ec.message());
        queued_bytes_ -= queue_.front()->size();
        queue_.pop_front();
        if (!queue_.empty()) return DoWrite();
        if (close_pending_) StartClose();
    }

    // ---- Closing ----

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
            queued_bytes_ -= queue_.back()->size();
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
        takes_messages_ = false;
        close_code_ = code;
        close_pending_ = true;
        ClearDeadlines();
        close_deadline_ = In(Net().close_timeout_ms);
        Arm();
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
        takes_messages_ = false;
        spdlog::info("connection {}: dropped: {}", id_, reason);
        StopTimer();
        error_code ignored;
        beast::get_lowest_layer(ws_).shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close(ignored);
    }

    // The ping, pong and connect deadlines; the close deadline stays.
    void ClearDeadlines() {
        connect_deadline_ = ping_at_ = pong_deadline_ = kNever;
        awaiting_pong_ = false;
    }

    void StopTimer() {
        ClearDeadlines();
        close_deadline_ = kNever;
        Arm();
    }

    void Finish() {
        if (stage_ == Stage::Done) return;
        const bool listed = stage_ != Stage::Accepting;
        stage_ = Stage::Done;
        takes_messages_ = false;
        StopTimer();
        ReleaseBuffer();
        error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
        if (listed) {
            server_->Unregister(id_);
            spdlog::info("connection {} closed", id_);
        }
        if (opened_) CallGame("OnClose", id_, [&] { server_->handler->OnClose(id_); });
    }

    std::shared_ptr<SocketIoServer::Impl> server_;
    websocket::stream<tcp::socket> ws_;
    asio::steady_timer timer_;
    std::unique_ptr<wire::PayloadCodec> codec_;   // encryption on: decrypts this connection's requests
    std::string remote_;
    ConnectionId id_;
    std::unique_ptr<http::request<http::string_body>> request_;   // kept for the duration of the WebSocket handshake
    beast::flat_buffer buffer_;
    FrameQueue queue_;                    // the front is the frame being written
    std::size_t queued_bytes_ = 0;

    Clock::time_point connect_deadline_ = kNever;   // Socket.IO connect due
    Clock::time_point ping_at_ = kNever;            // next ping
    Clock::time_point pong_deadline_ = kNever;      // pong due
    Clock::time_point close_deadline_ = kNever;     // close must have completed
    Clock::time_point armed_for_ = kNever;          // what the timer waits for now
    std::uint32_t timer_serial_ = 0;                // tells the current wait from replaced ones

    Stage stage_ = Stage::Accepting;
    bool opened_ = false;                 // OnOpen ran, so OnClose is owed
    bool writing_ = false;                // one write in flight at most
    bool close_pending_ = false;          // close once the frame in flight (or the queue) is written
    bool close_started_ = false;
    bool aborted_ = false;
    bool awaiting_pong_ = false;
    std::atomic<bool> takes_messages_{false};   // Connected and not closing; read by senders on any thread
    websocket::close_code close_code_ = websocket::close_code::normal;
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
        auto session = std::make_shared<WsSession>(server_, stream_.release_socket(), remote_, id);
        session->Start(parser_->release());
    }

    // Routes that read files run here, so that a slow disk never holds an I/O thread.
    static asio::thread_pool& FileThreads() {
        static asio::thread_pool pool(2);
        return pool;
    }

    void Handle() {
        const auto& request = parser_->get();
        const std::string_view target = Sv(request.target());
        HttpRequestView view{Sv(request.method_string()), target, SplitTarget(target).path,
                             Sv(request[http::field::content_type]), request.body()};
        if (route_->async_handler) {
            const bool close = !request.keep_alive();
            auto reply = [self = shared_from_this(), close](HttpAnswer answer) {
                asio::post(self->stream_.get_executor(), [self, close, answer = std::move(answer)]() mutable {
                    self->Reply(std::move(answer), close);
                });
            };
            try {
                route_->async_handler(view, std::move(reply));
            } catch (const std::exception& e) {
                spdlog::error("http {}: handler for {} threw: {}", remote_, route_->path, e.what());
                Reply({500, "text/plain; charset=utf-8", "internal error"}, true);
            }
            return;
        }
        if (route_->off_io) {
            // The view points into parser_, which stays untouched until the reply below.
            asio::post(FileThreads(), [self = shared_from_this(), view, close = !request.keep_alive()]() mutable {
                HttpAnswer answer = self->Run(view);
                auto executor = self->stream_.get_executor();
                asio::post(executor, [self = std::move(self), answer = std::move(answer), close]() mutable {
                    self->Reply(std::move(answer), close);
                });
            });
            return;
        }
        Reply(Run(view), !request.keep_alive());
    }

    HttpAnswer Run(const HttpRequestView& view) {
        HttpAnswer answer;
        try {
            answer = route_->handler(view);
        } catch (const std::exception& e) {
            spdlog::error("http {}: handler for {} threw: {}", remote_, route_->path, e.what());
            answer = {500, "text/plain; charset=utf-8", "internal error"};
        }
        return answer;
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
            return Drain();
        }
        DoRead();
    }

    // A lingering close: what the client is still sending (the rest of a refused request) is read and
    // dropped until it closes its side, so that closing with unread bytes does not reset the connection
    // and destroy the answer before the client has read it. Bounded in time and bytes.
    void Drain() {
        if (!draining_) stream_.expires_after(milliseconds(net_.close_timeout_ms));
        draining_ = true;
        stream_.async_read_some(asio::buffer(drain_buffer_),
                                [self = shared_from_this()](error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (!ec && self->drained_ < kMaxDrainBytes) self->Drain();
                                });
    }

    static constexpr std::size_t kMaxDrainBytes = 1u << 20;

    std::shared_ptr<SocketIoServer::Impl> server_;
    const NetSettings& net_;
    beast::tcp_stream stream_;
    std::string remote_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    const HttpRoutes::Route* route_ = nullptr;
    http::response<http::string_body> response_;   // kept alive while it is written
    std::array<char, 512> drain_buffer_{};
    std::size_t drained_ = 0;
    bool draining_ = false;
};

}  // namespace

void SocketIoServer::Impl::DoAccept() {
    acceptor.async_accept(place_connection(),
                          beast::bind_front_handler(&Impl::OnAccept, shared_from_this()));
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
    : impl_(std::make_shared<Impl>(io, std::move(options),
                                   [&io]() -> asio::any_io_executor { return asio::make_strand(io); })) {}

SocketIoServer::SocketIoServer(IoPool& pool, SocketIoServerOptions options)
    : impl_(std::make_shared<Impl>(pool.AcceptContext(), std::move(options),
                                   [&pool]() -> asio::any_io_executor { return pool.Next().get_executor(); })) {}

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
    static std::atomic<std::uint64_t> serials{0};
    impl_->codec_serial.store(++serials, std::memory_order_release);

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
    for (auto& session : impl_->All()) session->PostClose();
}

bool SocketIoServer::WaitForConnections(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->idle.wait_for(lock, timeout, [&] { return impl_->session_count.load() == 0; });
}

std::size_t SocketIoServer::ConnectionCount() const { return impl_->session_count.load(); }

void SocketIoServer::Send(ConnectionId id, const nlohmann::ordered_json& message) {
    std::shared_ptr<WsSession> found;
    WsSession* session = nullptr;
    if (answering.server == impl_.get() && answering.id == id) {
        session = answering.session;
    } else {
        found = impl_->Find(id);
        session = found.get();
    }
    if (!session || !session->TakesMessages()) return;
    if (spdlog::should_log(spdlog::level::debug)) {
        spdlog::debug("connection {} res {}", id, Clip(wire::RedactedText(message), 2000));
    }
    if (Frame frame = impl_->Encode(message)) session->SendFrame(std::move(frame));
}

void SocketIoServer::SendToEach(std::span<const ConnectionId> ids, const nlohmann::ordered_json& message) {
    if (ids.empty()) return;
    if (spdlog::should_log(spdlog::level::debug)) {
        const std::string text = Clip(wire::RedactedText(message), 2000);
        for (const ConnectionId id : ids) spdlog::debug("connection {} res {}", id, text);
    }
    // With encryption on the key and IV are fixed, so one ciphertext serves every recipient.
    Frame frame = impl_->Encode(message);
    if (!frame) return;
    for (const ConnectionId id : ids) {
        if (auto session = impl_->Find(id)) session->SendFrame(frame);
    }
}

void SocketIoServer::Close(ConnectionId id) {
    if (auto session = impl_->Find(id)) session->PostClose();
}

}  // namespace server
