/*
 * Runs a Socket.IO client over WebSocket, with all network I/O on one thread and all handlers on
 * the thread that calls Poll(). Connect(), Emit() and Close() post work to the network thread,
 * where a connection moves through resolve, TCP, TLS for secure endpoints, WebSocket handshake,
 * Engine.IO open and Socket.IO connect. Results come back as Inbound records in a mutex-guarded
 * queue, which Poll() drains, turning them into state changes and handler calls. Each Connect()
 * takes a new generation number, and every record carries it, so late results of an earlier
 * connection cannot change the state of the current one.
 */
#include "engine/net/SocketIoClient.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>

#include "engine/net/Url.h"
#include "wire/EngineIo.h"
#include "wire/SocketIo.h"

namespace engine::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = boost::asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

// Something that happened on the network thread, waiting for Poll().
struct Inbound {
    enum class Kind { Open, Event, Error, Close };
    // The value of the client's counter when the connection was started; Poll() compares it with
    // the current one to recognise leftovers of an earlier connection.
    std::uint64_t generation = 0;
    Kind kind = Kind::Event;
    std::string name;          // Event: the event name; Open: the Socket.IO sid
    nlohmann::json arg;        // the handler's argument
    std::size_t max_payload = 0;   // Open: the server's maxPayload
};

// Builds the one-member object handed to "error" and "close" handlers: Reason("reason", "transport
// close") gives {"reason": "transport close"}.
nlohmann::json Reason(const char* key, std::string text) {
    nlohmann::json arg = nlohmann::json::object();
    arg[key] = std::move(text);
    return arg;
}

// Fractions below a millisecond are cut off, so 1.5 becomes 1500 ms and 0.0004 becomes 0.
std::chrono::milliseconds Millis(double seconds) {
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000.0));
}

bool IsIpAddress(const std::string& host) {
    error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

}  // namespace

class SocketIoConnection;

// The network thread: an io_context, the live connections (owned here, touched only on this thread) and
// the queue of results for Poll().
namespace detail {

class SocketIoNetwork {
public:
    // The work guard keeps run() from returning while no connection exists; without it the thread
    // would end before the first Start() was posted.
    explicit SocketIoNetwork(SocketIoOptions options)
        : options_(std::move(options)), guard_(asio::make_work_guard(io_)), thread_([this] { io_.run(); }) {}

    // The order matters: the abort is posted while the loop is still held open, then the guard is
    // released so that run() returns once the cancelled operations have completed, and only then
    // does the join wait. Handlers hold references to this object, so it must outlive them all.
    ~SocketIoNetwork() {
        asio::post(io_, [this] { AbortAll(); });
        guard_.reset();
        thread_.join();
    }

    void Start(std::uint64_t generation, SocketIoEndpoint endpoint);
    void Send(std::uint64_t generation, std::string frame);
    void Close(std::uint64_t generation);

    // Called from the network thread and also from the client's thread when Connect() rejects a
    // url, hence the lock.
    void Push(Inbound event) {
        std::lock_guard lock(mutex_);
        inbound_.push_back(std::move(event));
    }
    // Takes the whole queue in one swap, so the lock is not held while handlers run. A record
    // pushed by a handler that calls Connect() waits for the next Poll().
    std::deque<Inbound> Drain() {
        std::lock_guard lock(mutex_);
        return std::exchange(inbound_, {});
    }

    const SocketIoOptions& Options() const { return options_; }
    asio::io_context& Io() { return io_; }
    // Drops only the map's reference; a connection with an operation still pending lives until
    // that operation's handler has run.
    void Forget(std::uint64_t generation) { connections_.erase(generation); }

private:
    void AbortAll();

    // Read from the network thread without a lock, which works because it never changes after
    // construction.
    const SocketIoOptions options_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::map<std::uint64_t, std::shared_ptr<SocketIoConnection>> connections_;   // network thread only
    std::mutex mutex_;
    std::deque<Inbound> inbound_;
    std::thread thread_;   // last: starts after everything above exists
};

}  // namespace detail

// One connection attempt, from resolving to the last close. Runs only on the network thread. Each
// asynchronous step holds the connection alive through shared_from_this.
class SocketIoConnection : public std::enable_shared_from_this<SocketIoConnection> {
public:
    virtual ~SocketIoConnection() = default;
    virtual void Run() = 0;
    virtual void Send(std::string frame) = 0;
    virtual void Close() = 0;
    virtual void Abort() = 0;
};

namespace {

using detail::SocketIoNetwork;

// Listed in the order a successful connection passes through them. Handshaking covers both TLS and
// WebSocket; the timer handler uses the phase to decide what an expiry means.
enum class Phase { Resolving, Connecting, Handshaking, AwaitingOpen, AwaitingConnect, Connected, Closing, Done };

template <class NextLayer>
class ConnectionImpl final : public SocketIoConnection {
public:
    // Selects the TLS branches at compile time; they call members that a plain tcp_stream does not
    // have, so an ordinary if would not build.
    static constexpr bool kTls = !std::is_same_v<NextLayer, beast::tcp_stream>;

    ConnectionImpl(SocketIoNetwork& net, std::uint64_t generation, SocketIoEndpoint endpoint,
                std::shared_ptr<ssl::context> tls)
        : net_(net), generation_(generation), endpoint_(std::move(endpoint)), tls_(std::move(tls)),
          resolver_(net.Io()), ws_(MakeStream(net.Io(), tls_.get())), timer_(net.Io()) {}

    void Run() override {
        // One deadline covers everything from name lookup to the Socket.IO connect answer. It is
        // not renewed between steps, so with 10 s, a lookup of 4 s leaves 6 s for the rest.
        ArmTimer(Millis(net_.Options().connect_timeout_s));
        resolver_.async_resolve(endpoint_.host, endpoint_.port,
                                [self = Self()](error_code ec, tcp::resolver::results_type results) {
                                    self->OnResolve(ec, std::move(results));
                                });
    }

    void Send(std::string frame) override {
        // Frames arriving after the end was reported are dropped. The closing disconnect packet
        // goes through Write() directly, because by then ended_ is already true.
        if (ended_) return;
        Write(std::move(frame));
    }

    // A polite close once connected: the Socket.IO disconnect, then the WebSocket close handshake.
    void Close() override {
        if (ended_) return;
        // Before the Socket.IO connect is answered there is no session to leave, so the socket is
        // just closed; "close" is still reported.
        if (phase_ != Phase::Connected) return End("io client disconnect", Ending::Abrupt);
        End("io client disconnect", Ending::DisconnectFirst);
    }

    void Abort() override {
        // Setting ended_ first silences every later report: the client is being destroyed and
        // nobody will poll again.
        ended_ = true;
        Shutdown();
    }

private:
    enum class Ending {
        Abrupt,            // close the socket now
        CloseHandshake,    // the WebSocket close handshake, then close
        DisconnectFirst,   // the Socket.IO disconnect, then the close handshake
    };

    // The two stream types take different constructor arguments. Returning a temporary builds the
    // stream directly in ws_, without a move.
    static websocket::stream<NextLayer> MakeStream(asio::io_context& io, [[maybe_unused]] ssl::context* tls) {
        if constexpr (kTls) return websocket::stream<NextLayer>(io, *tls);
        else return websocket::stream<NextLayer>(io);
    }

    std::shared_ptr<ConnectionImpl> Self() { return std::static_pointer_cast<ConnectionImpl>(shared_from_this()); }

    void ArmTimer(std::chrono::milliseconds after) {
        // Setting a new expiry cancels the wait already pending, whose handler then gets an error
        // and does nothing. The one timer can therefore be re-armed for each purpose in turn.
        timer_.expires_after(after);
        timer_.async_wait([self = Self()](error_code ec) { self->OnTimer(ec); });
    }

    void OnTimer(error_code ec) {
        // A wait that had already expired, with its handler queued, can no longer be cancelled by
        // re-arming. It arrives without an error, and comparing the new expiry with the clock
        // keeps it from ending a connection whose ping has just come in.
        if (ec || shutdown_ || timer_.expiry() > std::chrono::steady_clock::now()) return;
        switch (phase_) {
            case Phase::Connected: return Fail("ping timeout: no ping from the server within pingInterval + pingTimeout");
            case Phase::Closing: return Shutdown();
            default: return Fail("connect timed out");
        }
    }

    void OnResolve(error_code ec, tcp::resolver::results_type results) {
        // After Close() or a time-out the cancelled operation still calls its handler; this check,
        // repeated in each later step, stops the chain there.
        if (ended_) return;
        if (ec) return Fail("cannot resolve " + endpoint_.host + ": " + ec.message());
        phase_ = Phase::Connecting;
        // Tries the resolved addresses in turn until one accepts, so an error means that none did.
        beast::get_lowest_layer(ws_).async_connect(results, [self = Self()](error_code ec, const tcp::endpoint&) {
            self->OnConnect(ec);
        });
    }

    void OnConnect(error_code ec) {
        if (ended_) return;
        if (ec) return Fail("cannot connect to " + endpoint_.host_header + ": " + ec.message());
        // Sends small frames at once instead of letting the system gather them. The result is not
        // checked: a failure costs only latency.
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ec);
        phase_ = Phase::Handshaking;
        if constexpr (kTls) {
            auto& stream = ws_.next_layer();
            // SNI carries host names only, not address literals, so it is left out for those. The
            // certificate check below still runs against the address.
            if (!IsIpAddress(endpoint_.host)) SSL_set_tlsext_host_name(stream.native_handle(), endpoint_.host.c_str());
            stream.set_verify_mode(ssl::verify_peer);
            stream.set_verify_callback(ssl::host_name_verification(endpoint_.host));
            stream.async_handshake(ssl::stream_base::client, [self = Self()](error_code ec) { self->OnTlsHandshake(ec); });
        } else {
            StartWebSocket();
        }
    }

    void OnTlsHandshake(error_code ec) {
        if (ended_) return;
        if (ec) return Fail("TLS handshake with " + endpoint_.host_header + " failed: " + ec.message());
        StartWebSocket();
    }

    void StartWebSocket() {
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = Millis(net_.Options().connect_timeout_s);
        // Beast's own idle time-out and pings are switched off because the server sends the
        // Engine.IO pings here, and the timer armed with ping_window_ watches for them.
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        // A longer incoming message fails the read, which ends the connection with an error.
        ws_.read_message_max(net_.Options().max_message_bytes);
        ws_.async_handshake(endpoint_.host_header, endpoint_.target, [self = Self()](error_code ec) {
            self->OnWebSocketHandshake(ec);
        });
    }

    void OnWebSocketHandshake(error_code ec) {
        if (ended_) return;
        if (ec) return Fail("WebSocket handshake with " + endpoint_.host_header + " failed: " + ec.message());
        phase_ = Phase::AwaitingOpen;
        // Outgoing frames are marked as text, the form in which Engine.IO packets are encoded
        // here.
        ws_.text(true);
        Read();
    }

    // Exactly one read is pending at a time: OnRead() starts the next one only after the current
    // frame has been handled and the buffer emptied.
    void Read() {
        ws_.async_read(buffer_, [self = Self()](error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(error_code ec) {
        if (shutdown_) return;
        if (ec) {
            if (ended_) return Shutdown();   // the close handshake finished or broke off
            // The server closed the WebSocket in an orderly way, so only "close" is reported;
            // other read errors produce "error" first.
            if (ec == websocket::error::closed) return End("transport close", Ending::Abrupt);
            return Fail("connection lost: " + ec.message());
        }
        if (!ended_) {
            if (ws_.got_text()) HandleFrame(beast::buffers_to_string(buffer_.data()));
            else spdlog::warn("[SocketIO] dropped a binary frame of {} bytes", buffer_.size());
        }
        // async_read appends to the buffer, so without this the next frame would be glued to the
        // old one. Reading goes on after ended_ is set, with frames discarded, so that the
        // server's side of the close handshake is still seen.
        buffer_.consume(buffer_.size());
        if (!shutdown_) Read();
    }

    void HandleFrame(const std::string& text) {
        std::string error;
        std::optional<wire::EioPacket> eio = wire::ParseEio(text, &error);
        // An unreadable frame is logged and skipped; the connection stays up.
        if (!eio) return spdlog::warn("[SocketIO] dropped a frame of {} bytes: {}", text.size(), error);
        switch (eio->type) {
            case wire::EioType::Open: return OnEioOpen(eio->data);
            case wire::EioType::Ping:
                // The pong is sent in every phase, but the timer is renewed only once connected.
                // Otherwise a server that pings without ever answering the connect packet would
                // push the connect deadline back forever.
                Write(wire::EncodeEioPong());
                if (phase_ == Phase::Connected) ArmTimer(ping_window_);
                return;
            case wire::EioType::Close: return End("transport close", Ending::Abrupt);
            case wire::EioType::Message: return OnSioPacket(eio->data);
            case wire::EioType::Pong:
            case wire::EioType::Upgrade:
            case wire::EioType::Noop: return;
        }
    }

    void OnEioOpen(std::string_view data) {
        if (phase_ != Phase::AwaitingOpen) return spdlog::warn("[SocketIO] dropped a second Engine.IO open packet");
        std::string error;
        std::optional<wire::EioOpen> open = wire::ParseEioOpen(data, &error);
        if (!open) return Fail("bad Engine.IO handshake: " + error);
        // The longest silence allowed between pings: an interval of 25000 ms and a time-out of
        // 20000 ms give 45000 ms. It takes effect when OnSioConnect() arms the timer; until then
        // the connect deadline still runs.
        ping_window_ = std::chrono::milliseconds(open->ping_interval_ms + open->ping_timeout_ms);
        max_payload_ = static_cast<std::size_t>(open->max_payload);
        phase_ = Phase::AwaitingConnect;
        Write(wire::EncodeSioConnect());
    }

    void OnSioPacket(std::string_view data) {
        std::string error;
        std::optional<wire::SioPacket> packet = wire::ParseSio(data, &error);
        if (!packet) return spdlog::warn("[SocketIO] dropped a packet of {} bytes: {}", data.size(), error);
        // Only the main namespace is joined, so packets for others are ignored.
        if (packet->nsp != "/") return;
        switch (packet->type) {
            case wire::SioType::Connect: return OnSioConnect(*packet);
            case wire::SioType::ConnectError: {
                const nlohmann::json& d = packet->data;
                // The refusal text may be a bare string or an object with a "message" string; with
                // any other shape the message ends in "refused".
                const auto message = d.is_string() ? d.get<std::string>()
                                     : d.is_object() && d.contains("message") && d["message"].is_string()
                                         ? d["message"].get<std::string>()
                                         : std::string("refused");
                return Fail("the server refused the connection: " + message);
            }
            case wire::SioType::Disconnect: return End("io server disconnect", Ending::CloseHandshake);
            case wire::SioType::Event:
                if (phase_ != Phase::Connected) return;
                // Only the first argument of an event is passed on; an event without arguments
                // delivers null.
                return net_.Push({generation_, Inbound::Kind::Event, std::move(packet->event),
                                  packet->data.empty() ? nlohmann::json() : std::move(packet->data.front()), 0});
            default: return;   // acknowledgements are not used
        }
    }

    void OnSioConnect(const wire::SioPacket& packet) {
        if (phase_ != Phase::AwaitingConnect) return;
        // Data that is not an object maps to end(), so a single test below handles both the wrong
        // shape and the missing member.
        const auto sid = packet.data.is_object() ? packet.data.find("sid") : packet.data.end();
        if (sid == packet.data.end() || !sid->is_string()) return Fail("bad Socket.IO connect answer: no sid");
        phase_ = Phase::Connected;
        // Replaces the connect deadline with the ping watchdog.
        ArmTimer(ping_window_);
        net_.Push({generation_, Inbound::Kind::Open, sid->get<std::string>(), nlohmann::json::object(), max_payload_});
    }

    // A WebSocket stream allows one write at a time, so frames queue here and leave in call order.
    void Write(std::string frame) {
        writes_.push_back(std::move(frame));
        if (!writing_) WriteNext();
    }

    void WriteNext() {
        writing_ = true;
        // The buffer points into the front string, which must stay put until OnWrite(). A deque
        // keeps its elements in place when others are added at the back, so further Write() calls
        // do not disturb it.
        ws_.async_write(asio::buffer(writes_.front()), [self = Self()](error_code ec, std::size_t) { self->OnWrite(ec); });
    }

    void OnWrite(error_code ec) {
        writing_ = false;
        if (shutdown_) return;
        if (ec) return ended_ ? Shutdown() : Fail("write failed: " + ec.message());
        writes_.pop_front();
        if (!writes_.empty()) return WriteNext();
        // Reached when the queue is empty, so frames queued before the end, and the disconnect
        // packet, go out before the close handshake starts.
        if (phase_ == Phase::Closing) StartCloseHandshake();
    }

    void StartCloseHandshake() {
        // A second async_close on the same stream must not be started.
        if (close_started_) return;
        close_started_ = true;
        ws_.async_close(websocket::close_code::normal, [self = Self()](error_code) { self->Shutdown(); });
    }

    void Fail(std::string message) {
        if (ended_) return;
        // "error" is queued before the "close" that End() adds, so handlers see the cause first.
        // The message is copied here because it serves again as the close reason.
        net_.Push({generation_, Inbound::Kind::Error, {}, Reason("message", message), 0});
        End(std::move(message), Ending::Abrupt);
    }

    // Reports "close" (once) and takes the connection down: at once, or after the Socket.IO disconnect
    // and the close handshake, within close_timeout_s.
    void End(std::string reason, Ending ending) {
        if (ended_) return;
        // Set before anything else happens, which makes "close" the last record of this connection
        // and keeps it from being queued twice.
        ended_ = true;
        net_.Push({generation_, Inbound::Kind::Close, {}, Reason("reason", std::move(reason)), 0});
        if (ending == Ending::Abrupt) return Shutdown();
        phase_ = Phase::Closing;
        // Takes over from the ping watchdog; if the server never answers the close handshake, its
        // expiry shuts the socket down.
        ArmTimer(Millis(net_.Options().close_timeout_s));
        if (ending == Ending::DisconnectFirst) Write(wire::EncodeSioDisconnect());
        else if (!writing_) StartCloseHandshake();
    }

    void Shutdown() {
        // Several paths can lead here for one connection, such as the finished close handshake and
        // the failed read that goes with it; only the first acts.
        if (shutdown_) return;
        shutdown_ = true;
        phase_ = Phase::Done;
        timer_.cancel();
        resolver_.cancel();
        error_code ignored;
        // The error_code form does not throw when the socket was never connected.
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).close();
        // Comes last because it may drop the map's reference. The pending operations, cancelled
        // above, still hold their own until their handlers have run.
        net_.Forget(generation_);
    }

    SocketIoNetwork& net_;
    const std::uint64_t generation_;
    const SocketIoEndpoint endpoint_;
    std::shared_ptr<ssl::context> tls_;   // outlives ws_, which refers to it
    tcp::resolver resolver_;
    websocket::stream<NextLayer> ws_;
    asio::steady_timer timer_;   // connect deadline, then the ping watchdog, then the close deadline
    beast::flat_buffer buffer_;
    std::deque<std::string> writes_;   // the front one is in flight while writing_
    bool writing_ = false;
    Phase phase_ = Phase::Resolving;
    bool ended_ = false;      // "close" has been reported; nothing more goes to Poll()
    bool shutdown_ = false;   // the socket is closed; no new I/O starts
    bool close_started_ = false;
    // Replaced by the server's values before it is first used, since the timer takes it only in
    // the Connected phase.
    std::chrono::milliseconds ping_window_{45000};
    std::size_t max_payload_ = 0;
};

}  // namespace

// Builds the connection on the network thread, so loading certificates does not hold up the caller
// and connections_ needs no lock.
void detail::SocketIoNetwork::Start(std::uint64_t generation, SocketIoEndpoint endpoint) {
    asio::post(io_, [this, generation, endpoint = std::move(endpoint)]() mutable {
        std::shared_ptr<SocketIoConnection> connection;
        if (endpoint.tls) {
            auto tls = std::make_shared<ssl::context>(ssl::context::tls_client);
            error_code ec;
            tls->set_default_verify_paths(ec);
            if (!ec && !options_.extra_ca_file.empty()) tls->load_verify_file(options_.extra_ca_file, ec);
            if (ec) {
                const std::string message = "cannot load trusted certificates: " + ec.message();
                // No connection object exists yet to report the failure, so both records are
                // pushed by hand. Without the "close" record the client would stay in Connecting
                // and refuse every later Connect().
                Push({generation, Inbound::Kind::Error, {}, Reason("message", message), 0});
                Push({generation, Inbound::Kind::Close, {}, Reason("reason", message), 0});
                return;
            }
            connection = std::make_shared<ConnectionImpl<beast::ssl_stream<beast::tcp_stream>>>(*this, generation,
                                                                                           std::move(endpoint), tls);
        } else {
            connection = std::make_shared<ConnectionImpl<beast::tcp_stream>>(*this, generation, std::move(endpoint), nullptr);
        }
        // Registered before Run(), so that a Send or Close posted later finds it and Shutdown()
        // can remove it.
        connections_[generation] = connection;
        connection->Run();
    });
}

void detail::SocketIoNetwork::Send(std::uint64_t generation, std::string frame) {
    asio::post(io_, [this, generation, frame = std::move(frame)]() mutable {
        // The connection may have ended before this runs; the frame is then dropped silently.
        if (auto it = connections_.find(generation); it != connections_.end()) it->second->Send(std::move(frame));
    });
}

void detail::SocketIoNetwork::Close(std::uint64_t generation) {
    asio::post(io_, [this, generation] {
        if (auto it = connections_.find(generation); it != connections_.end()) it->second->Close();
    });
}

void detail::SocketIoNetwork::AbortAll() {
    // The map is emptied first because each Abort() calls Forget(), which would otherwise erase
    // the element the loop is standing on.
    auto connections = std::exchange(connections_, {});
    for (auto& [generation, connection] : connections) connection->Abort();
}

SocketIoClient::SocketIoClient(SocketIoOptions options)
    : network_(std::make_unique<detail::SocketIoNetwork>(std::move(options))) {}

// Blocks until the network thread has ended; records not yet polled are lost and their handlers do
// not run.
SocketIoClient::~SocketIoClient() = default;

void SocketIoClient::SetUrl(std::string url) { url_ = std::move(url); }

// Returns false only when a connection is already open or under way. True means that an attempt
// was made, even with a bad url: the failure then arrives through Poll() as "error" and "close",
// like any other.
bool SocketIoClient::Connect() {
    if (state_ != State::Idle) return false;
    state_ = State::Connecting;
    // Raised before anything can be pushed, so from here on records of the previous connection
    // count as old.
    ++generation_;
    max_payload_ = 0;
    std::string error;
    std::optional<SocketIoEndpoint> endpoint = ParseSocketIoUrl(url_, &error);
    if (!endpoint) {
        const std::string message = "bad url \"" + url_ + "\": " + error;
        network_->Push({generation_, Inbound::Kind::Error, {}, Reason("message", message), 0});
        network_->Push({generation_, Inbound::Kind::Close, {}, Reason("reason", message), 0});
        return true;
    }
    network_->Start(generation_, std::move(*endpoint));
    return true;
}

void SocketIoClient::Close() {
    if (state_ == State::Idle) return;
    sid_.clear();
    // The state becomes Idle at once, so events still queued are dropped by Poll() and Connect()
    // may be called again straight away. The "close" handler runs later, when the network thread's
    // record is polled.
    state_ = State::Idle;
    network_->Close(generation_);
}

// One handler per event name; a second call for the same name replaces the first.
void SocketIoClient::On(std::string event, Handler handler) { handlers_[std::move(event)] = std::move(handler); }

void SocketIoClient::Off(const std::string& event) { handlers_.erase(event); }

bool SocketIoClient::Emit(std::string_view name, const nlohmann::ordered_json& arg) {
    if (state_ != State::Connected) return false;
    std::string frame = wire::EncodeSioEvent(name, arg);
    // The limit applies to the encoded frame, not just the argument, and a frame of exactly the
    // limit passes: with 1000000, a frame of 1000001 bytes is refused. Zero means that no limit is
    // applied.
    if (max_payload_ && frame.size() > max_payload_) {
        spdlog::warn("[SocketIO] not sending \"{}\": {} bytes exceed the server's maxPayload of {}",
                     std::string(name), frame.size(), max_payload_);
        return false;
    }
    network_->Send(generation_, std::move(frame));
    // True means queued for sending, not delivered; if the connection drops first, the frame is
    // lost without a further report.
    return true;
}

int SocketIoClient::Poll() {
    std::deque<Inbound> events = network_->Drain();
    int ran = 0;
    for (Inbound& event : events) {
        const bool current = event.generation == generation_;
        switch (event.kind) {
            case Inbound::Kind::Open:
                if (!current || state_ != State::Connecting) continue;   // closed before it opened
                state_ = State::Connected;
                sid_ = std::move(event.name);
                max_payload_ = event.max_payload;
                Dispatch("open", event.arg);
                break;
            case Inbound::Kind::Event:
                if (!current || state_ != State::Connected) continue;
                Dispatch(event.name, event.arg);
                break;
            // Errors and closes are delivered for older generations too, so a connection replaced
            // by a new Connect() still gets its final reports.
            case Inbound::Kind::Error: Dispatch("error", event.arg); break;
            case Inbound::Kind::Close:
                // A late "close" from a replaced connection must not reset the state of the one
                // that followed it.
                if (current) {
                    state_ = State::Idle;
                    sid_.clear();
                }
                Dispatch("close", event.arg);
                break;
        }
        // Counts records that were processed, whether or not a handler was registered; those
        // skipped as outdated are left out.
        ++ran;
    }
    return ran;
}

void SocketIoClient::Dispatch(const std::string& event, const nlohmann::json& arg) {
    const auto it = handlers_.find(event);
    if (it == handlers_.end() || !it->second) return;
    // The copy keeps the function alive during the call even if the handler removes itself with
    // Off() or its map entry is overwritten.
    const Handler handler = it->second;   // a handler may replace itself with On()
    handler(arg);
}

}  // namespace engine::net
