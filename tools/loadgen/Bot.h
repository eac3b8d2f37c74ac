// One bot: a WebSocket connection speaking Engine.IO 4 / Socket.IO 5 and the game's "req"/"res" envelope.
//
//   connect -> WebSocket handshake -> "0{open}" -> "40" -> "40{sid}" -> "GAME_LOGIN" -> mode's work
//
// game: "selectTableAndJoin" for the free one-round table, then a legal bid on each "BTS" and a legal card
// on each "UTS" naming its seat; a seat lost ("leaveTable" of its own) is followed by a new join.
// echo: the cheap request again and again, paced or with a fixed number unanswered.
// idle: nothing after the login but pongs.
//
// Every handler of a bot runs on the one thread of the io_context the bot was made with, so a bot and
// its thread's BotStats need no lock. Latency is the time from writing a "req" to the first "res" that
// answers it (see Kind).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <nlohmann/json.hpp>

#include "rules/Bidding.h"
#include "rules/Card.h"
#include "rules/Play.h"
#include "tools/loadgen/LatencyHistogram.h"
#include "tools/loadgen/LoadOptions.h"
#include "wire/Envelope.h"

namespace loadgen {

using Clock = std::chrono::steady_clock;

// The request kinds whose answers are timed, and what answers each.
enum class Kind : int {
    login,   // "GAME_LOGIN" -> "GAME_LOGIN"
    join,    // "selectTableAndJoin" -> "GT" (or its refusal)
    bid,     // "selectedBid" -> "selectedBid" naming the bot's seat
    card,    // "throwCard" -> "throwCard" naming the bot's seat
    echo,    // the echo request -> the answer of the same name
};
inline constexpr int kKinds = 5;
const char* KindLabel(Kind kind);

// Counters of one I/O thread. Atomic so that the main thread can read them while the run goes on.
struct BotStats {
    std::atomic<std::uint64_t> sent{0};             // "req" events written
    std::atomic<std::uint64_t> answered{0};         // of them, answered (a refusal counts as an answer)
    std::atomic<std::uint64_t> messages{0};         // "res" events received, broadcasts included
    std::atomic<std::uint64_t> connect_errors{0};   // TCP connect or WebSocket handshake failed
    std::atomic<std::uint64_t> protocol_errors{0};  // a frame, packet or message that breaks the protocol,
                                                    // or a refusal of a request the bot thought legal
    std::atomic<std::uint64_t> dropped{0};          // connections the server closed before the end
    std::atomic<std::uint64_t> late{0};             // the server acted for a slow bot (auto); its refusal is expected
    std::atomic<std::uint64_t> skipped{0};          // paced echo requests not sent: too many unanswered
    // Owned by the thread; read only after it has stopped.
    std::array<LatencyHistogram, kKinds> latency;
};

// What every bot of a run shares. Thread-safe.
struct RunShared {
    LoadOptions options;
    Endpoint endpoint;
    std::string device_prefix;                    // unique per run: every bot logs in as a new guest
    Clock::duration echo_period{};                // paced echo: one request per bot this often
    std::atomic<bool> measuring{false};           // samples and finished games count only in the window
    std::atomic<int> connected{0};                // Socket.IO connected now
    std::atomic<int> logged_in{0};                // logged in now
    std::atomic<int> settled{0};                  // bots that logged in or failed for good
    std::atomic<int> closed{0};                   // bots whose connection is gone
    std::atomic<int> notes_left{20};              // error lines still allowed on stderr

    void Note(int bot, const std::string& text);  // one line on stderr, until the allowance is used up
    void GameFinished(const std::string& qid);    // counted once per game, whichever bot reports it
    std::size_t GamesFinished();

private:
    std::mutex games_mutex_;
    std::unordered_set<std::string> games_;
};

class Bot : public std::enable_shared_from_this<Bot> {
public:
    Bot(boost::asio::io_context& io, RunShared& shared, BotStats& stats, wire::PayloadCodec& codec, int index);

    void Start();   // any thread: connects
    void Stop();    // any thread: closes the connection; idempotent
    // Any thread: the measured window opens. Echo bots start their requests here, so that the ramp's
    // connections are not slowed down by the load of the bots already in.
    void Begin();

private:
    using error_code = boost::system::error_code;

    void OnConnect(error_code ec);
    void OnHandshake(error_code ec);
    void DoRead();
    void OnRead(error_code ec, std::size_t bytes);
    void Dispatch(std::string_view frame);
    void OnSocketIo(std::string_view packet);
    void OnMessage(const nlohmann::json& message);
    void OnLoggedIn(const nlohmann::json& data);

    void Write(std::string frame);
    void DoWrite();
    void OnWrite(error_code ec, std::size_t bytes);
    void Request(std::string_view en, nlohmann::ordered_json data, std::optional<Kind> kind);
    void Answered(Kind kind);
    // The server acted for this bot's seat on its own ("auto"): a request still unanswered will be refused.
    void ActedForUs(Kind kind);
    void ProtocolError(const std::string& why);
    void Finish();

    // Game mode.
    void Join();
    void OnTableEvent(const std::string& en, const nlohmann::json& data);
    void OnTable(const nlohmann::json& data);
    void OnDeal(const nlohmann::json& data);
    void PlaceBid();
    void PlayCard();

    // Echo mode.
    void StartEcho();
    void SendEcho();
    void SchedulePacedEcho();

    boost::asio::io_context& io_;
    RunShared& shared_;
    BotStats& stats_;
    wire::PayloadCodec& codec_;   // the thread's: a cipher is not shared across threads
    int index_;
    std::string did_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer buffer_;
    boost::asio::steady_timer timer_;
    std::deque<std::string> queue_;   // the front is being written
    bool writing_ = false;
    bool stopping_ = false;
    bool sio_connected_ = false;
    bool logged_in_ = false;
    bool settled_ = false;
    bool closed_ = false;
    bool close_started_ = false;      // the WebSocket close is under way
    bool begun_ = false;              // the window has opened (Begin)

    std::string token_;
    std::string account_id_;
    std::array<std::deque<Clock::time_point>, kKinds> pending_;   // send times of unanswered requests
    std::array<int, kKinds> refusals_expected_{};
    Clock::time_point next_echo_{};

    // The table as this bot sees it.
    int seat_ = -1;
    rules::Variant variant_ = rules::Variant::normal;
    bool joker_deuces_ = false;
    std::string qid_;
    std::vector<rules::Card> hand_;
    std::array<std::optional<int>, rules::kSeats> bids_{};
    std::vector<rules::PlayedCard> trick_;
    bool spades_broken_ = false;
};

}  // namespace loadgen
