/*
 * Drives one simulated player over a WebSocket, from the TCP connect through the login to playing
 * cards, sending echoes or sitting idle. Each completion handler starts the next step, and once
 * the handshake is done a read loop passes every frame down through Dispatch, OnSocketIo and
 * OnMessage to the code of the mode. Requests are wrapped and time-stamped in Request, then queued
 * in Write, which keeps one write in flight. Answers are matched to the stored times by kind. Stop
 * lets the queue drain before closing, and Finish is the single end that settles the shared
 * counters.
 */
#include "tools/loadgen/Bot.h"

#include <algorithm>
#include <cstdio>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket.hpp>

#include "wire/EngineIo.h"
#include "wire/SocketIo.h"

namespace loadgen {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Message = nlohmann::ordered_json;

namespace {

constexpr const char* kSocketIoTarget = "/socket.io/?EIO=4&transport=websocket";
constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kCloseTimeout{2};
// Paced echo sends on a clock; a server that stops answering must not grow the bot's queue for ever.
constexpr std::size_t kMaxUnansweredEcho = 1000;

// The free one-round table: a game ends quickly and no bot ever runs out of chips.

std::string Text(const json& object, const char* key) {
    // A missing key, a value of another type and a non-object all give an empty string, so callers
    // need to test only for empty.
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Strings, booleans and fractions such as 3.0 count as absent, just like a missing key.
std::optional<int> Int(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int>();
}

// Seat numbers from the server pass through here before they index bids_.
bool IsSeat(std::optional<int> seat) { return seat && *seat >= 0 && *seat < rules::kSeats; }

// All or nothing: one unreadable name rejects the whole list, while an empty array gives an empty
// hand.
std::optional<std::vector<rules::Card>> ParseCards(const json& names) {
    if (!names.is_array()) return std::nullopt;
    std::vector<rules::Card> cards;
    for (const json& name : names) {
        if (!name.is_string()) return std::nullopt;
        const auto card = rules::ParseCard(name.get_ref<const std::string&>());
        if (!card) return std::nullopt;
        cards.push_back(*card);
    }
    return cards;
}

// A plausible contract: high cards and long spades, moved to the nearest bid the table allows.
int ChooseBid(const rules::BidOptions& options, const std::vector<rules::Card>& hand) {
    int estimate = 0;
    // One trick for each card of rank 13 or above, plus one for each spade beyond the third. Two
    // such cards in a hand with five spades give 2 + 2 = 4.
    for (const rules::Card& card : hand) estimate += card.rank >= 13 ? 1 : 0;
    estimate += std::max(0, rules::CountSuit(hand, rules::kSpades) - 3);
    // While best is still kNil, the next allowed number replaces it; after that only a strictly
    // closer one does, so a tie keeps the lower bid. With an estimate of 4 and only 3 and 5
    // allowed, the result is 3. If no number is allowed, kNil comes back and PlaceBid checks
    // whether it may be bid.
    int best = rules::kNil;
    for (int n = 0; n <= rules::kMaxBid; ++n) {
        if (options.numbers[static_cast<std::size_t>(n)] && (best == rules::kNil || std::abs(n - estimate) < std::abs(best - estimate))) {
            best = n;
        }
    }
    return best;
}

}  // namespace

const char* KindLabel(Kind kind) {
    switch (kind) {
        case Kind::login: return "GAME_LOGIN -> GAME_LOGIN";
        case Kind::join: return "selectTableAndJoin -> GT";
        case Kind::bid: return "selectedBid -> selectedBid";
        case Kind::card: return "throwCard -> throwCard";
        case Kind::echo: return "echo request -> answer";
    }
    return "?";
}

// fetch_sub returns the value before the subtraction, so an allowance of 20 prints exactly 20
// lines, even when several threads get here together.
void RunShared::Note(int bot, const std::string& text) {
    if (notes_left.fetch_sub(1, std::memory_order_relaxed) > 0) std::fprintf(stderr, "bot %d: %s\n", bot, text.c_str());
}

// Bots at one table may run on different threads and report the same game, hence the lock and a
// set keyed by qid.
void RunShared::GameFinished(const std::string& qid) {
    std::lock_guard lock(games_mutex_);
    games_.insert(qid);
}

std::size_t RunShared::GamesFinished() {
    std::lock_guard lock(games_mutex_);
    return games_.size();
}

// The shared state, counters and codec are held by reference and must outlive the bot. The index
// makes the device id distinct within the run, tags echo requests and staggers their start.
Bot::Bot(asio::io_context& io, RunShared& shared, BotStats& stats, wire::PayloadCodec& codec, int index)
    : io_(io), shared_(shared), stats_(stats), codec_(codec), index_(index),
      did_(shared.device_prefix + std::to_string(index)), ws_(io), timer_(io) {}

void Bot::Start() {
    // Posting moves the work onto the thread of the io_context. The captured pointer keeps the bot
    // alive until the handler has run, and shared_from_this requires that a shared_ptr already
    // owns the bot.
    asio::post(io_, [self = shared_from_this()] {
        // A Stop posted earlier has already finished this bot, so no connection may be opened.
        if (self->stopping_) return;
        boost::system::error_code bad;
        const tcp::endpoint endpoint(asio::ip::make_address(self->shared_.endpoint.address, bad), self->shared_.endpoint.port);
        beast::get_lowest_layer(self->ws_).expires_after(kConnectTimeout);
        beast::get_lowest_layer(self->ws_).async_connect(endpoint, beast::bind_front_handler(&Bot::OnConnect, self));
    });
}

void Bot::Stop() {
    asio::post(io_, [self = shared_from_this()] {
        if (self->stopping_ || self->closed_) return;
        self->stopping_ = true;
        // Ends the wait of a paced echo, since the same timer now serves as the close timeout.
        self->timer_.cancel();
        if (!self->sio_connected_) {
            // Still connecting: nothing to say goodbye to.
            beast::get_lowest_layer(self->ws_).cancel();
            return self->Finish();
        }
        // stopping_ is already set here, so once this frame has left and the queue is empty,
        // OnWrite starts the WebSocket close.
        self->Write(wire::EncodeSioDisconnect());
        // A server that does not answer the close is cut off.
        self->timer_.expires_after(kCloseTimeout);
        // An error here means Finish cancelled the timer because the connection ended in time.
        self->timer_.async_wait([self](error_code ec) {
            if (!ec) self->Finish();
        });
    });
}

// Login and the opening of the window can come in either order, and the later one starts the
// echoes: this handler if the bot is logged in, otherwise OnLoggedIn, which checks begun_.
void Bot::Begin() {
    asio::post(io_, [self = shared_from_this()] {
        self->begun_ = true;
        if (self->logged_in_ && self->shared_.options.mode == Mode::echo) self->StartEcho();
    });
}

void Bot::OnConnect(error_code ec) {
    // Tested before the error, because a connect cancelled by Stop also reports one and must not
    // count as a connect error.
    if (stopping_) return Finish();
    if (ec) {
        stats_.connect_errors.fetch_add(1, std::memory_order_relaxed);
        shared_.Note(index_, "connect failed: " + ec.message());
        return Finish();
    }
    // The connect deadline would otherwise stay armed on the TCP layer and cut the connection
    // later. From here the WebSocket stream applies its own timeouts.
    beast::get_lowest_layer(ws_).expires_never();
    error_code ignored;
    // Small frames go out at once instead of waiting to be merged with later ones, which would add
    // to the measured latency.
    beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    ws_.auto_fragment(false);
    ws_.async_handshake(shared_.endpoint.host_header, kSocketIoTarget, beast::bind_front_handler(&Bot::OnHandshake, shared_from_this()));
}

void Bot::OnHandshake(error_code ec) {
    if (stopping_) return Finish();
    if (ec) {
        stats_.connect_errors.fetch_add(1, std::memory_order_relaxed);
        shared_.Note(index_, "WebSocket handshake failed: " + ec.message());
        return Finish();
    }
    ws_.text(true);
    DoRead();
}

void Bot::DoRead() {
    ws_.async_read(buffer_, beast::bind_front_handler(&Bot::OnRead, shared_from_this()));
}

// Reading goes on after Stop until Finish sets closed_, so the rest of the closing exchange is
// still received. A read error during that time is the expected end and is not counted as a drop.
void Bot::OnRead(error_code ec, std::size_t) {
    if (closed_) return;
    if (ec) {
        if (!stopping_) {
            stats_.dropped.fetch_add(1, std::memory_order_relaxed);
            shared_.Note(index_, "connection lost: " + ec.message());
        }
        return Finish();
    }
    // The frame is copied out before the buffer is emptied, because the parsers below work on
    // views into this string.
    const std::string frame = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    Dispatch(frame);
    if (!closed_) DoRead();
}

void Bot::Dispatch(std::string_view frame) {
    std::string why;
    const std::optional<wire::EioPacket> packet = wire::ParseEio(frame, &why);
    if (!packet) return ProtocolError("Engine.IO frame refused: " + why);
    switch (packet->type) {
        case wire::EioType::Open:
            if (!wire::ParseEioOpen(packet->data, &why)) return ProtocolError("open packet refused: " + why);
            // The Socket.IO connect may follow only after the Engine.IO open packet; its answer in
            // turn triggers the login.
            return Write(wire::EncodeSioConnect());
        case wire::EioType::Ping: return Write(wire::EncodeEioPong());
        case wire::EioType::Message: return OnSocketIo(packet->data);
        case wire::EioType::Close:
            if (!stopping_) {
                stats_.dropped.fetch_add(1, std::memory_order_relaxed);
                shared_.Note(index_, "the server closed the Engine.IO session");
            }
            return Stop();
        case wire::EioType::Pong:
        case wire::EioType::Upgrade:
        case wire::EioType::Noop: return;
    }
}

void Bot::OnSocketIo(std::string_view data) {
    std::string why;
    std::optional<wire::SioPacket> packet = wire::ParseSio(data, &why);
    if (!packet) return ProtocolError("Socket.IO packet refused: " + why);
    switch (packet->type) {
        case wire::SioType::Connect:
            // A second answer would raise the connected count again, while Finish lowers it only
            // once.
            if (sio_connected_) return ProtocolError("a second Socket.IO connect answer");
            sio_connected_ = true;
            shared_.connected.fetch_add(1, std::memory_order_relaxed);
            // token_ is still empty in this first request; the answer fills it for the later ones.
            return Request("GAME_LOGIN", Message{{"ult", "guest"}, {"DeviceId", did_}}, Kind::login);
        case wire::SioType::Disconnect:
            if (!stopping_) {
                stats_.dropped.fetch_add(1, std::memory_order_relaxed);
                shared_.Note(index_, "the server disconnected the socket");
            }
            return Stop();
        case wire::SioType::Event: {
            if (packet->event != "res") return;   // "hb" and anything else carry nothing for a bot
            std::optional<json> message = codec_.Unwrap(wire::FirstArgument(*packet), &why);
            if (!message) return ProtocolError("\"res\" refused: " + why);
            return OnMessage(*message);
        }
        case wire::SioType::ConnectError: return ProtocolError("Socket.IO connect refused");
        default: return ProtocolError("unexpected Socket.IO packet");
    }
}

void Bot::OnMessage(const json& message) {
    stats_.messages.fetch_add(1, std::memory_order_relaxed);
    const std::string en = Text(message, "en");
    const std::string status = Text(message, "status");
    if (en.empty() || (status != "success" && status != "error")) return ProtocolError("a message without en or status");
    const auto data_it = message.find("data");
    static const json kEmpty = json::object();
    const json& data = data_it != message.end() ? *data_it : kEmpty;

    // The kind that a message of this name could answer. A successful join is missing here because
    // it is answered by "GT", which OnTableEvent handles; only its refusal arrives under the
    // request's own name.
    std::optional<Kind> kind;
    if (en == "GAME_LOGIN") kind = Kind::login;
    else if (en == "selectTableAndJoin") kind = Kind::join;
    else if (en == "selectedBid") kind = Kind::bid;
    else if (en == "throwCard") kind = Kind::card;
    else if (en == shared_.options.echo_request) kind = Kind::echo;

    // Echo mode times the round trip only: a request the server refuses ("not available") is answered too.
    const bool echo_answer = kind == Kind::echo && shared_.options.mode == Mode::echo;
    if (status == "error" && !echo_answer) {
        if (kind) {
            auto& expected = refusals_expected_[static_cast<std::size_t>(*kind)];
            // ActedForUs has already removed the send time of this request, so the refusal only
            // uses up the expectation. After one automatic bid the count is 1, and the late
            // refusal brings it back to 0 without an error.
            if (expected > 0) {
                --expected;   // the answer to a request the server had already acted on
                return;
            }
            // A refusal completes the round trip too, so its time is taken before the error is
            // counted.
            Answered(*kind);
        }
        ProtocolError("\"" + en + "\" refused: " + Text(message, "message"));
        if (kind == Kind::login) Stop();
        return;
    }

    if (en == "GAME_LOGIN") {
        Answered(Kind::login);
        // Stored before OnLoggedIn runs, because the request sent from there already carries the
        // token.
        token_ = Text(message, "token");
        account_id_ = Text(data, "_id");
        if (token_.empty() || account_id_.empty()) {
            ProtocolError("a login answer without token or _id");
            return Stop();
        }
        return OnLoggedIn(data);
    }
    if (en == "multiLogin") return ProtocolError("logged out by another login of the same guest");

    switch (shared_.options.mode) {
        case Mode::game: return OnTableEvent(en, data);
        case Mode::echo:
            if (kind != Kind::echo) return;
            // In a broadcast room the answers to the other members' requests arrive here as well.
            if (data.is_object() && data.contains("b") && data["b"] != index_) return;
            Answered(Kind::echo);
            // Without a rate, each answer releases the next request, so the number in flight stays
            // at the count StartEcho sent.
            if (shared_.options.rate <= 0) SendEcho();
            return;
        case Mode::idle: return;
    }
}

void Bot::OnLoggedIn(const json& data) {
    if (!logged_in_) {
        logged_in_ = true;
        shared_.logged_in.fetch_add(1, std::memory_order_relaxed);
        // A bot settles once, either here or in Finish if it ends before logging in.
        if (!settled_) {
            settled_ = true;
            shared_.settled.fetch_add(1, std::memory_order_relaxed);
        }
    }
    switch (shared_.options.mode) {
        case Mode::game: {
            const std::string tbid = Text(data, "tbid");
            // The account already has a table, so the bot asks to return to it instead of joining
            // another. Without a kind no send time is stored, and a "GT" that follows finds no
            // pending join to time.
            if (!tbid.empty()) return Request("RJT", Message{{"_id", account_id_}, {"tbid", tbid}}, std::nullopt);
            return Join();
        }
        case Mode::echo:
            if (begun_) StartEcho();
            return;
        case Mode::idle: return;
    }
}

void Bot::Write(std::string frame) {
    // Nothing may be written once the close frame is on its way: Beast allows no write beside a close.
    if (closed_ || close_started_) return;
    queue_.push_back(std::move(frame));
    // Beast allows one write at a time; a frame queued during a write is sent by OnWrite.
    if (!writing_) DoWrite();
}

void Bot::DoWrite() {
    writing_ = true;
    // The buffer only points at the front string, which must stay in place until OnWrite pops it.
    // Appending to a deque does not move its elements.
    ws_.async_write(asio::buffer(queue_.front()), beast::bind_front_handler(&Bot::OnWrite, shared_from_this()));
}

void Bot::OnWrite(error_code ec, std::size_t) {
    writing_ = false;
    if (closed_) return;
    if (ec) return;   // the pending read fails as well and ends the bot
    queue_.pop_front();
    if (!queue_.empty()) return DoWrite();
    // Closing waits for an empty queue so that the Socket.IO disconnect goes out first.
    // close_started_ then makes Write drop whatever comes later.
    if (stopping_ && !close_started_) {
        close_started_ = true;
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](error_code) { self->Finish(); });
    }
}

void Bot::Request(std::string_view en, nlohmann::ordered_json data, std::optional<Kind> kind) {
    // New requests end as soon as stopping_ is set, while Write still accepts the disconnect
    // packet and pongs.
    if (!sio_connected_ || stopping_ || closed_) return;
    std::string why;
    std::optional<Message> argument = codec_.Wrap(wire::MakeRequestEnvelope(en, did_, token_, std::move(data)), &why);
    if (!argument) return ProtocolError("cannot wrap \"" + std::string(en) + "\": " + why);
    // Stamped after wrapping and before queueing, so the latency leaves out the codec's work but
    // includes any wait behind earlier frames.
    if (kind) pending_[static_cast<std::size_t>(*kind)].push_back(Clock::now());
    stats_.sent.fetch_add(1, std::memory_order_relaxed);
    Write(wire::EncodeSioEvent("req", *argument));
}

// Matches an answer to the oldest open request of its kind. With requests sent at 0 and 5 ms and
// answers at 8 and 12 ms, the samples are 8 and 7 ms.
void Bot::Answered(Kind kind) {
    auto& pending = pending_[static_cast<std::size_t>(kind)];
    if (pending.empty()) return;   // an answer to a request another bot or the server made
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - pending.front()).count();
    pending.pop_front();
    stats_.answered.fetch_add(1, std::memory_order_relaxed);
    // Logins and joins happen during the ramp; everything else is timed inside the window only.
    if (kind == Kind::login || kind == Kind::join || shared_.measuring.load(std::memory_order_relaxed)) {
        stats_.latency[static_cast<std::size_t>(kind)].Record(static_cast<std::uint64_t>(std::max<std::int64_t>(0, micros)));
    }
}

// An automatic move is no answer to the bot's own request, so the stored time is discarded without
// a latency sample. If nothing was pending, the bot had not sent its move yet and no refusal is to
// be expected.
void Bot::ActedForUs(Kind kind) {
    auto& pending = pending_[static_cast<std::size_t>(kind)];
    stats_.late.fetch_add(1, std::memory_order_relaxed);
    if (pending.empty()) return;
    pending.pop_front();
    ++refusals_expected_[static_cast<std::size_t>(kind)];
}

// Only counts and reports; the connection stays open. Callers for which the error is fatal call
// Stop as well.
void Bot::ProtocolError(const std::string& why) {
    stats_.protocol_errors.fetch_add(1, std::memory_order_relaxed);
    shared_.Note(index_, why);
}

// May be reached from the read loop, the close handler, the timer and Stop; closed_ lets only the
// first call through. The other flags tell which shared counters this bot had raised and must
// lower again.
void Bot::Finish() {
    if (closed_) return;
    closed_ = true;
    stopping_ = true;
    timer_.cancel();
    if (sio_connected_) shared_.connected.fetch_sub(1, std::memory_order_relaxed);
    if (logged_in_) shared_.logged_in.fetch_sub(1, std::memory_order_relaxed);
    // A bot that fails before its login settles here, so waiting for all bots to settle does not
    // hang on the failed ones.
    if (!settled_) {
        settled_ = true;
        shared_.settled.fetch_add(1, std::memory_order_relaxed);
    }
    error_code ignored;
    // Operations still pending complete with an error, and their handlers return early because
    // closed_ or stopping_ is set.
    beast::get_lowest_layer(ws_).socket().close(ignored);
    shared_.closed.fetch_add(1, std::memory_order_relaxed);
}

// ---- Game mode ----

void Bot::Join() {
    // With no seat, turn messages are ignored until the next "GT" assigns one.
    seat_ = -1;
    hand_.clear();
    trick_.clear();
    bids_ = {};
    Request("selectTableAndJoin",
            Message{{"bv", shared_.options.stake}, {"gameType", "solo"}, {"joker_deuces", false}, {"spades_deuce", false},
                    {"totalRound", shared_.options.rounds}},
            Kind::join);
}

void Bot::OnTableEvent(const std::string& en, const json& data) {
    if (en == "GT") {
        Answered(Kind::join);
        return OnTable(data);
    }
    if (en == "RTS" || en == "CBV") {
        // Remembered for "userWinner", which reports the finished game under this id.
        if (const std::string qid = Text(data, "qid"); !qid.empty()) qid_ = qid;
        return;
    }
    if (en == "SDC") return OnDeal(data);
    if (en == "BTS") {
        // The check for a real seat matters because an "nt" of -1 would otherwise match a bot
        // without one.
        if (Int(data, "nt") == seat_ && seat_ >= 0) PlaceBid();
        return;
    }
    if (en == "selectedBid") {
        const auto si = Int(data, "si");
        const auto bid = Int(data, "bid");
        if (!IsSeat(si) || !bid) return ProtocolError("a \"selectedBid\" without seat or bid");
        bids_[static_cast<std::size_t>(*si)] = *bid;
        if (*si == seat_) return Int(data, "auto").value_or(0) == 1 ? ActedForUs(Kind::bid) : Answered(Kind::bid);
        return;
    }
    if (en == "mirrorBid") {
        const auto it = data.find("mirrorBid");
        if (it == data.end() || !it->is_array()) return ProtocolError("a \"mirrorBid\" without bids");
        for (const json& entry : *it) {
            const auto si = Int(entry, "si");
            const auto bid = Int(entry, "bid");
            if (IsSeat(si) && bid) bids_[static_cast<std::size_t>(*si)] = *bid;
        }
        return;
    }
    if (en == "UTS") {
        if (Int(data, "nt") == seat_ && seat_ >= 0) PlayCard();
        return;
    }
    if (en == "throwCard") {
        const auto si = Int(data, "si");
        const auto card = rules::ParseCard(Text(data, "card"));
        if (!IsSeat(si) || !card) return ProtocolError("a \"throwCard\" without seat or card");
        // A full trick still lying here means the next one began before "handWon" cleared it.
        if (trick_.size() >= static_cast<std::size_t>(rules::kSeats)) trick_.clear();
        trick_.push_back({*si, *card});
        if (card->suit == rules::kSpades) spades_broken_ = true;
        if (*si != seat_) return;
        const auto held = std::find(hand_.begin(), hand_.end(), *card);
        if (held == hand_.end()) return ProtocolError("the server played " + rules::CardName(*card) + ", not in this bot's hand");
        // The card leaves the hand only when the server announces it, not when PlayCard sends it,
        // so a refused request or an automatic play cannot put the hand out of step.
        hand_.erase(held);
        return Int(data, "auto").value_or(0) == 1 ? ActedForUs(Kind::card) : Answered(Kind::card);
    }
    if (en == "handWon") {
        trick_.clear();
        return;
    }
    if (en == "userWinner") {
        // Counted only inside the measured window and only when the id of the game is known.
        if (shared_.measuring.load(std::memory_order_relaxed) && !qid_.empty()) shared_.GameFinished(qid_);
        return;
    }
    if (en == "leaveTable") {
        // The leaver's own form has no seat number: this bot has lost its seat and looks for another.
        if (!data.contains("si") && Text(data, "uid") == account_id_) Join();
        return;
    }
}

void Bot::OnTable(const json& data) {
    const auto pi = data.find("pi");
    if (pi == data.end() || !pi->is_array()) return ProtocolError("a \"GT\" without seats");
    // Reset first, so that a table that does not list this account is noticed after the loop.
    seat_ = -1;
    for (const json& entry : *pi) {
        if (Text(entry, "_id") != account_id_) continue;
        const auto si = Int(entry, "si");
        if (!IsSeat(si)) return ProtocolError("a \"GT\" with a bad seat number");
        seat_ = *si;
        const auto cards = entry.find("cards");
        // An unreadable card list empties the hand, whereas an entry without cards leaves the hand
        // as it was.
        if (cards != entry.end()) hand_ = ParseCards(*cards).value_or(std::vector<rules::Card>{});
    }
    if (seat_ < 0) return ProtocolError("a \"GT\" that does not seat this bot");
    if (const auto variant = rules::ParseVariant(Text(data, "gameType"))) variant_ = *variant;
    if (const auto joker = data.find("joker_deuces"); joker != data.end() && joker->is_boolean()) joker_deuces_ = joker->get<bool>();
    spades_broken_ = Int(data, "spadeBreak").value_or(0) == 1;
}

void Bot::OnDeal(const json& data) {
    const auto s = data.find("s");
    if (s == data.end() || !s->is_array()) return ProtocolError("an \"SDC\" without hands");
    for (const json& entry : *s) {
        // Only the entry for the bot's own seat is read; other hands are skipped.
        if (Int(entry, "si") != seat_) continue;
        const auto cards = entry.find("cards");
        std::optional<std::vector<rules::Card>> hand = cards != entry.end() ? ParseCards(*cards) : std::nullopt;
        if (!hand || hand->size() != static_cast<std::size_t>(rules::kHandSize)) return ProtocolError("an \"SDC\" with an unreadable hand");
        hand_ = std::move(*hand);
    }
    // A deal starts a new round, so bids, trick and the broken-spades state of the last one must
    // not influence the next choice.
    bids_ = {};
    trick_.clear();
    spades_broken_ = false;
}

void Bot::PlaceBid() {
    // Empty until the partner's bid has arrived through "selectedBid" or "mirrorBid".
    const std::optional<int> partner = bids_[static_cast<std::size_t>(rules::PartnerSeat(seat_))];
    const rules::BidOptions options = rules::AllowedBids(variant_, hand_, partner);
    // Where the server makes the bid itself, nothing is sent and no answer is awaited.
    if (options.server_bids) return;
    const int bid = ChooseBid(options, hand_);
    if (!options.Allows(bid)) return ProtocolError("no bid is allowed for this hand");
    Request("selectedBid", Message{{"bid", bid}}, Kind::bid);
}

void Bot::PlayCard() {
    // Otherwise LedSuit would take the suit from the finished trick and the legal cards would be
    // wrong.
    if (trick_.size() >= static_cast<std::size_t>(rules::kSeats)) trick_.clear();
    const std::vector<rules::Card> legal = rules::LegalPlays(hand_, rules::LedSuit(trick_), spades_broken_);
    if (legal.empty()) return ProtocolError("asked to play with no card in hand");
    // The lowest legal card: any legal card serves the load, and the choice stays reproducible.
    Request("throwCard", Message{{"card", rules::CardName(legal.front())}}, Kind::card);
}

// ---- Echo mode ----

void Bot::StartEcho() {
    if (shared_.options.rate > 0) return SchedulePacedEcho();
    for (int i = 0; i < shared_.options.inflight; ++i) SendEcho();
}

// The tag lets OnMessage tell this bot's answers from those meant for other members of a broadcast
// room.
void Bot::SendEcho() { Request(shared_.options.echo_request, Message{{"b", index_}}, Kind::echo); }

void Bot::SchedulePacedEcho() {
    const auto now = Clock::now();
    if (next_echo_ == Clock::time_point{}) {
        // Bot i starts i/N of a period late, so that the requests of all bots spread evenly over each
        // period instead of arriving in bursts.
        const auto period = shared_.echo_period.count();
        // With a period of 1000 ms and 4 bots, bot 3 first sends after 1000 * 3 / 4 = 750 ms.
        next_echo_ = now + Clock::duration(period * index_ / std::max(1, shared_.options.bots));
    } else {
        // Counts from the planned time, not from now, so small timer delays do not add up and
        // lower the rate. A bot up to one second behind catches up, because timers set in the past
        // expire at once.
        next_echo_ += shared_.echo_period;
        // After a stall, carry on at the set pace instead of sending the missed requests in a burst.
        if (next_echo_ + std::chrono::seconds(1) < now) next_echo_ = now;
    }
    timer_.expires_at(next_echo_);
    timer_.async_wait([self = shared_from_this()](error_code ec) {
        // The flag covers a wait that had already completed when Stop cancelled the timer.
        if (ec || self->stopping_) return;
        if (self->pending_[static_cast<std::size_t>(Kind::echo)].size() < kMaxUnansweredEcho) {
            self->SendEcho();
        } else {
            self->stats_.skipped.fetch_add(1, std::memory_order_relaxed);
        }
        // Scheduled after a skipped request too, so sending resumes once answers have shortened
        // the queue.
        self->SchedulePacedEcho();
    });
}

}  // namespace loadgen
