/*
 * Plays whole games against a GameServer inside the test process, with no sockets. A client's
 * request goes straight into OnRequest, and what the server sends comes back through FakeOutbound,
 * which hands it to that client's Receive under one mutex. From those messages each client builds
 * its own model of the table, recomputes turns, tricks and scores with rules/, and stores
 * disagreements as text in `faults`, so a test has to look there itself. On the manual clock the
 * game moves when a test calls Drain or RunUntil; on the steady clock RunThreads moves it and ends
 * by destroying the server.
 */
#include "GameHarness.h"

#include <algorithm>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>

#include <gtest/gtest.h>

#include "server/store/Identity.h"

namespace server::test {

namespace {

// A missing or non-numeric field gives the fallback instead of throwing, so with the default an
// absent "si" reads as seat 0. Where that could hide a fault, callers pass a value that cannot
// occur, such as -1 or -99999.
int Int(const Message& m, const char* key, int fallback = 0) {
    const auto it = m.find(key);
    return it != m.end() && it->is_number() ? it->get<int>() : fallback;
}

std::string Text(const Message& m, const char* key) {
    const auto it = m.find(key);
    return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// ---- ScriptedClient ---------------------------------------------------------------------------------

ScriptedClient::ScriptedClient(Harness& harness, ConnectionId connection, std::string did, unsigned seed)
    : connection(connection),
      // Short names in the tests stand for device ids long enough for the server's rule.
      did(did.size() >= kMinDeviceIdChars ? std::move(did) : "scripted-device-" + did),
      harness_(harness),
      rng_(seed) {}

// Only records the text and carries on, so one wrong message can leave several faults behind it;
// the first is usually the one to read.
void ScriptedClient::Fault(std::string what) { faults.push_back("seat " + std::to_string(seat) + ": " + what); }

// Points into `inbox`, a vector that grows with each message received, so the pointer may dangle
// once the server has sent this client anything more.
const Message* ScriptedClient::Last(const std::string& en) const {
    for (auto it = inbox.rbegin(); it != inbox.rend(); ++it) {
        if (Text(*it, "en") == en && Text(*it, "status") == "success") return &*it;
    }
    return nullptr;
}

int ScriptedClient::Count(const std::string& en) const {
    return static_cast<int>(std::count_if(inbox.begin(), inbox.end(), [&](const Message& m) {
        return Text(m, "en") == en && Text(m, "status") == "success";
    }));
}

void ScriptedClient::Send(const std::string& en, Json data, std::optional<std::string> token_override) {
    Json envelope;
    envelope["en"] = en;
    envelope["did"] = did;
    // An override, even an empty one, replaces the token for this request only; the stored token
    // stays as the last login left it.
    envelope["token"] = token_override.value_or(token);
    envelope["data"] = std::move(data);
    harness_.server->OnRequest(connection, std::move(envelope));
}

void ScriptedClient::Login() {
    Send("GAME_LOGIN", Json{{"un", "Guest"}, {"ue", "EN"}, {"ult", "guest"}, {"det", "Android"}, {"DeviceId", did},
                            {"SerialNumber", did}, {"av", "1.0"}, {"iv", "1.0"}, {"firebaseTokenId", ""}});
}

void ScriptedClient::Join(std::int64_t stake, int rounds, bool with_joker) {
    Send("selectTableAndJoin", Json{{"bv", static_cast<double>(stake)}, {"gameType", "solo"}, {"joker_deuces", with_joker},
                                    {"spades_deuce", with_joker}, {"totalRound", rounds}});
}

void ScriptedClient::Receive(const Message& message) {
    // Kept before the status is looked at, so `inbox` holds the errors too. An error changes
    // nothing else in the client's model of the table.
    inbox.push_back(message);
    const std::string en = Text(message, "en");
    if (Text(message, "status") != "success") {
        errors.push_back(message);
        return;
    }
    // The two arms differ in kind, so the result is a temporary copy, which this reference keeps
    // alive to the end of the function. Without "data" the handlers get a null value, on which Int
    // and Text return their fallbacks.
    const Message& data = message.contains("data") ? message["data"] : Message();
    if (en == "GAME_LOGIN") {
        // The token sits beside "data" in the login answer, not inside it.
        token = Text(message, "token");
        id = Text(data, "_id");
        tbid = Text(data, "tbid");
        if (join_after_login) Join(join_after_login->first, join_after_login->second);
    } else if (en == "GT") {
        OnTable(data);
    } else if (en == "SDC") {
        OnDeal(data);
    } else if (en == "CBV") {
        // Must arrive before the first deal: OnDeal derives each round's dealer from
        // `first_dealer`. Totals start from zero here, as the base the score check builds on.
        first_dealer = Int(data, "cd");
        totals = {};
        round = 0;
    } else if (en == "BTS") {
        const int nt = Int(data, "nt");
        if (nt != expected_turn) Fault("bid turn for " + std::to_string(nt) + ", expected " + std::to_string(expected_turn));
        if (nt == seat) {
            // Noted even while paused, so that a later Act() from the test still knows what was
            // asked.
            turn = Turn::bid;
            if (!paused) Act();
        }
    } else if (en == "selectedBid") {
        const int si = Int(data, "si");
        if (si != expected_turn) Fault("bid from " + std::to_string(si) + " out of turn");
        bids[si] = Int(data, "bid");
        // Works for the step from bidding to play as well. With dealer 1 the bids come from seats
        // 2, 3, 0 and 1, and the next expected seat is 2 again, which leads the first trick.
        expected_turn = (si + 1) % 4;
    } else if (en == "mirrorBid") {
        for (const auto& entry : data["mirrorBid"]) bids[Int(entry, "si")] = Int(entry, "bid");
        // The expected bid is the number of spades in the own hand, or nil when there are none.
        // The other seats' hands are hidden, so only the own bid can be checked.
        const int own_spades = rules::CountSuit(hand, rules::kSpades);
        if (bids[seat] != (own_spades == 0 ? rules::kNil : own_spades)) Fault("wrong mirror bid");
        // All bids came at once, so the turn goes directly to the seat after the dealer.
        expected_turn = (dealer + 1) % 4;
    } else if (en == "UTS") {
        const int nt = Int(data, "nt");
        if (nt != expected_turn) Fault("play turn for " + std::to_string(nt) + ", expected " + std::to_string(expected_turn));
        if (nt == seat) {
            turn = Turn::play;
            if (!paused) Act();
        }
    } else if (en == "throwCard") {
        OnThrow(data);
    } else if (en == "handWon") {
        if (trick.size() != 4) {
            Fault("trick collected with " + std::to_string(trick.size()) + " cards");
        } else {
            // The winner is worked out from the cards seen, and that seat, not the one the server
            // named, gets the trick and the next lead. A wrong "si" therefore does not bend the
            // client's own count.
            const int winner = rules::TrickWinner(trick);
            if (Int(data, "si") != winner) Fault("trick given to the wrong seat");
            ++tricks[winner];
            if (Int(data, "handWon") != tricks[winner]) Fault("wrong trick count");
            expected_turn = winner;
        }
        trick.clear();
    } else if (en == "soloroundResult") {
        OnRoundResult(data);
    } else if (en == "userWinner") {
        winners.push_back(data);
    } else if (en == "leaveTable" && Text(data, "uid") == id) {
        // With no seat Act() does nothing, and the next table record has to supply a new one.
        seat = -1;
        joined = false;
    }
}

void ScriptedClient::OnTable(const Message& data) {
    table_id = Text(data, "_id");
    joined = true;
    variant = rules::ParseVariant(Text(data, "gameType")).value_or(rules::Variant::normal);
    joker = data.value("joker_deuces", false);
    bag_point = Int(data, "bagPoint", 10);
    for (const auto& entry : data["pi"]) {
        if (Text(entry, "_id") == id) seat = Int(entry, "si");
    }
    if (seat < 0) Fault("own seat missing from the table record");
}

void ScriptedClient::OnDeal(const Message& data) {
    round = Int(data, "round");
    // The deal moves one seat each round: with first dealer 2, round 3 gives (2 + 3 - 1) % 4 = 0,
    // and seat 1 acts first.
    dealer = (first_dealer + round - 1) % 4;
    hand.clear();
    bids = {};
    tricks = {};
    trick.clear();
    spades_broken = false;
    voids = {};
    only_spades = {};
    expected_turn = (dealer + 1) % 4;
    for (const auto& entry : data["s"]) {
        const int si = Int(entry, "si");
        const auto& cards = entry["cards"];
        if (cards.size() != 13) Fault("a hand of " + std::to_string(cards.size()) + " cards");
        for (const auto& name : cards) {
            const std::string text = name.get<std::string>();
            // Other seats' cards must come masked as "U"; a real card name there means the server
            // leaks a hand.
            if (si != seat) {
                if (text != "U") Fault("another seat's card is visible: " + text);
                continue;
            }
            const auto card = rules::ParseCard(text);
            if (!card || !rules::InDeck(*card, joker)) Fault("not a card of this table: " + text);
            if (card) hand.push_back(*card);
        }
    }
    // The hand is checked as sent and not sorted here, because the order itself is part of what
    // the server promises.
    if (!std::is_sorted(hand.begin(), hand.end())) Fault("hand not in hand order");
}

// The checks run against the state before this card; the trick, `spades_broken` and the expected
// turn change only at the end. Updating them earlier would judge the card by a trick that already
// contains it.
void ScriptedClient::OnThrow(const Message& data) {
    const int si = Int(data, "si");
    const auto card = rules::ParseCard(Text(data, "card"));
    if (!card) return Fault("unreadable card thrown");
    if (si != expected_turn) Fault("card from " + std::to_string(si) + " out of turn");
    // What every seat can check about another: a seat that showed out of a suit never plays it again, and
    // a seat that led a spade before spades were broken held nothing else.
    if (voids[si].count(card->suit)) Fault(rules::CardName(*card) + " played after showing out of that suit");
    // Example: seat 2 leads a spade while none has been played, so it can hold nothing but spades.
    // If it plays a heart later in the round, that earlier lead was illegal.
    if (only_spades[si] && card->suit != rules::kSpades) Fault("led a spade unbroken while holding other suits");
    if (trick.empty() && card->suit == rules::kSpades && !spades_broken) only_spades[si] = true;
    if (!trick.empty() && card->suit != trick.front().card.suit) voids[si].insert(trick.front().card.suit);
    if (si == seat) {
        if (!rules::Holds(hand, *card)) Fault("played a card not in the hand");
        if (const auto error = rules::CheckPlay(hand, rules::LedSuit(trick), spades_broken, *card)) {
            Fault("own card played illegally: " + rules::CardName(*card));
        }
        hand.erase(std::remove(hand.begin(), hand.end(), *card), hand.end());
        turn = Turn::none;
    }
    trick.push_back({si, *card});
    if (card->suit == rules::kSpades) spades_broken = true;
    // After the fourth card no seat is due until "handWon" names the winner, so a turn or card
    // arriving in between is reported as a fault.
    expected_turn = trick.size() == 4 ? -1 : (si + 1) % 4;
}

// Scores the round again from the bids and tricks this client counted and the totals it carried
// over, then compares every figure. Nothing from the message feeds the calculation, so an error in
// the server's own counting shows up too.
void ScriptedClient::OnRoundResult(const Message& data) {
    round_results.push_back(data);
    rules::RoundInput input;
    input.variant = variant;
    input.bag_point = bag_point;
    for (int s = 0; s < 4; ++s) {
        if (!bids[s]) Fault("round ended without a bid from seat " + std::to_string(s));
        input.bids[s] = bids[s].value_or(0);
        input.tricks[s] = tricks[s];
        input.before[s] = totals[s];
    }
    const auto lines = rules::ScoreRound(input);
    const auto& points = data["userPoint"];
    if (points.size() != 4) return Fault("userPoint without four seats");
    for (int s = 0; s < 4; ++s) {
        const auto& entry = points[s];
        const auto& l = lines[s];
        const auto& h = entry["hand"];
        const std::array<std::pair<const char*, int>, 8> fields = {{{"Bid", l.bid},
                                                                   {"Made", l.made},
                                                                   {"RoundBags", l.round_bags},
                                                                   {"Bonus", l.bonus},
                                                                   {"RoundPoints", l.round_points},
                                                                   {"BagPenalty", l.bag_penalty},
                                                                   {"TotalBags", l.total_bags},
                                                                   {"TotalPoints", l.total_points}}};
        for (const auto& [key, expected] : fields) {
            // The fallback keeps a missing field from passing as a correct 0.
            if (Int(h, key, -99999) != expected) {
                Fault("round " + std::to_string(round) + " seat " + std::to_string(s) + " " + key + " is " +
                      std::to_string(Int(h, key, -99999)) + ", rules say " + std::to_string(expected));
            }
        }
        if (Int(entry, "si", -1) != s || Int(entry, "points") != l.total_points || Int(entry, "bags") != l.total_bags) {
            Fault("totals of seat " + std::to_string(s) + " disagree with the score line");
        }
        int sum = 0;
        for (const auto& change : entry["total"]) sum += change.get<int>();
        // One column per round played, adding up to the total: after round 3 with a total of 72,
        // columns 50, -40 and 62 pass, while two columns with the same sum do not.
        if (sum != l.total_points || static_cast<int>(entry["total"].size()) != round) {
            Fault("round columns of seat " + std::to_string(s) + " do not add up");
        }
        // Carries the result into the next round as its `before` values.
        totals[s] = {l.total_points, l.total_bags};
    }
    ++rounds_checked;
}

void ScriptedClient::Act() {
    if (seat < 0) return;
    if (turn == Turn::bid) {
        // Cleared before sending, so a second Act() does not bid twice. A play turn is cleared
        // only when the own card comes back in OnThrow.
        turn = Turn::none;
        const int partner = rules::PartnerSeat(seat);
        // The partner's bid limits the choice only in partnership variants, and is still empty if
        // the partner bids later.
        const auto options = rules::AllowedBids(variant, hand, rules::IsPartnership(variant) ? bids[partner] : std::nullopt);
        const auto list = options.List();
        if (list.empty()) return Fault("no bid allowed");
        // The distribution includes both ends, hence size - 1, which would wrap around on an empty
        // list without the check above. The seeded generator makes the same choices again when the
        // messages are the same.
        const int bid = list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng_)];
        Send("selectedBid", Json{{"bid", bid}});
    } else if (turn == Turn::play) {
        const auto legal = rules::LegalPlays(hand, rules::LedSuit(trick), spades_broken);
        if (legal.empty()) return Fault("no legal card");
        const rules::Card card = legal[std::uniform_int_distribution<std::size_t>(0, legal.size() - 1)(rng_)];
        Send("throwCard", Json{{"card", rules::CardName(card)}});
    }
}

// ---- FakeOutbound -----------------------------------------------------------------------------------

void FakeOutbound::Send(ConnectionId id, const nlohmann::ordered_json& message) {
    {
        // Receive may answer at once and so lead back into the server on this thread; the
        // recursive mutex lets a nested Send through. A message to a closed connection is logged,
        // but not delivered or signalled.
        std::lock_guard lock(mutex);
        log.emplace_back(id, message);
        if (closed.count(id)) return;
        if (const auto it = clients.find(id); it != clients.end()) it->second->Receive(message);
    }
    delivered.notify_all();
}

void FakeOutbound::Close(ConnectionId id) {
    std::lock_guard lock(mutex);
    closed.insert(id);
}

// ---- Harness ----------------------------------------------------------------------------------------

Harness::Harness(GameSettings s, const std::string& path, GameServer::Shuffler shuffler, Clock c, ModuleFactory m)
    : settings(std::move(s)), db_path(path), shuffle(std::move(shuffler)), clock(c), modules(std::move(m)) {
    // The game's tests count chips from the starting amount: unless a test sets the daily wheel, it
    // grants nothing here.
    if (settings.economy.is_object() && !settings.economy.contains("daily_bonus")) settings.economy["daily_bonus"] = {0};
    std::string error;
    store = Store::Open(db_path, &error);
    EXPECT_TRUE(store) << error;
    if (clock == Clock::steady) {
        server = std::make_unique<GameServer>(io, out, settings, *store, modules);
    } else {
        server = std::make_unique<GameServer>(io, out, settings, *store, timers, shuffle, modules);
    }
}

bool Harness::RunThreads(int threads, const std::function<bool()>& done, std::chrono::seconds deadline) {
    // Keeps run() from returning while the server is idle between timers; stop() below ends it all
    // the same.
    auto guard = boost::asio::make_work_guard(io);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back([this] { io.run(); });
    bool finished = false;
    {
        std::unique_lock lock(out.mutex);
        // `done` runs with the outbound's mutex held, so it can read the clients while other
        // threads deliver.
        finished = out.delivered.wait_for(lock, deadline, done);
    }
    io.stop();
    for (std::thread& t : pool) t.join();
    server.reset();   // after the threads: the server is destroyed only once nothing runs it
    // A stopped io_context runs nothing until it is restarted, and a later Drain() needs it. The
    // server is gone by now, so only clients, log and store are left to inspect.
    io.restart();
    return finished;
}

Harness::~Harness() {
    if (workers) workers->Stop();   // before the io_context the workers post to
    server.reset();
    if (clock == Clock::manual) Drain();
}

WorkerPool& Harness::Workers(int threads, std::size_t max_queued) {
    workers = std::make_unique<WorkerPool>(threads, max_queued);
    // Needs a live server, so it cannot follow RunThreads.
    server->DecideOn(*workers);
    return *workers;
}

ScriptedClient& Harness::AddClient(const std::string& did, unsigned seed) {
    const ConnectionId id = next_connection++;
    // Held until the server knows the connection, so no other thread delivers to a half-registered
    // client. The client is entered in the map before OnOpen so that a message sent from there
    // reaches it.
    std::lock_guard lock(out.mutex);
    clients.push_back(std::make_unique<ScriptedClient>(*this, id, did, seed));
    out.clients[id] = clients.back().get();
    server->OnOpen(id, AddressFor(id));
    return *clients.back();
}

// Moves the client to a new id with its token and table state intact. The server is not told here
// that the old connection ended, and messages still sent to the old id are only logged.
void Harness::Reconnect(ScriptedClient& client) {
    out.clients.erase(client.connection);
    client.connection = next_connection++;
    out.clients[client.connection] = &client;
    server->OnOpen(client.connection, AddressFor(client.connection));
}

std::string Harness::AddressFor(ConnectionId id) const {
    // With a fixed address only the port varies, from 40000 to 59999. Otherwise the id is spread
    // over the last two numbers: connection 300 gives 1 and 44.
    if (!address.empty()) return address + ":" + std::to_string(40000 + id % 20000);
    return "10.1." + std::to_string(id / 256 % 256) + "." + std::to_string(id % 256) + ":40000";
}

// Runs handlers until a full pass finds none, without moving the manual clock. A handler can start
// store or worker work whose completion is posted back, so each pass polls, waits for that work
// and polls again. The restarts are needed because poll() stops the context when it runs out of
// work.
void Harness::Drain() {
    for (;;) {
        io.restart();
        std::size_t ran = io.poll();
        // Completions of the store's work arrive from its own thread.
        if (server) server->WaitForStore();
        if (workers && wait_for_workers) workers->WaitIdle();
        io.restart();
        ran += io.poll();
        if (ran == 0) break;
    }
}

// Time jumps from one timer to the next, and only when nothing else is ready and `done` is still
// false. The step limit ends a game that keeps setting timers; with no timer left, the last check
// decides.
bool Harness::RunUntil(const std::function<bool()>& done, int max_timer_steps) {
    for (int i = 0; i < max_timer_steps; ++i) {
        Drain();
        if (done()) return true;
        if (!timers.FireNext()) {
            Drain();
            return done();
        }
    }
    return false;
}

std::int64_t Harness::Chips(const std::string& public_id) {
    const auto account = store->FindAccountByPublicId(public_id);
    EXPECT_TRUE(account) << public_id;
    // The failed expectation does not end the test, so -1 stands in as a balance no real account
    // should match.
    return account ? account->chips : -1;
}

void Harness::ExpectLedgerBalanced() {
    const auto s = store->Summary();
    ASSERT_TRUE(s);
    // Chips staked at a running table count as open pots, so this holds in mid-game too: after
    // 2000 granted and 200 staked, 1800 + 200 = 2000 - 0.
    EXPECT_EQ(s->balances + s->open_pots, s->grants - s->sinks)
        << "balances " << s->balances << " pots " << s->open_pots << " grants " << s->grants << " sinks " << s->sinks;
}

// The order matters: the old server goes first, Drain() then runs what it left queued, and only
// after that is the store closed. Old connections are marked closed and forgotten, so each client
// needs Reconnect() before it hears from the new server. The new one runs on the manual timers.
void Harness::Restart() {
    server.reset();
    Drain();
    for (auto& [id, client] : out.clients) out.closed.insert(id);
    out.clients.clear();
    store.reset();
    std::string error;
    store = Store::Open(db_path, &error);
    ASSERT_TRUE(store) << error;
    server = std::make_unique<GameServer>(io, out, settings, *store, timers, shuffle, modules);
    if (workers) server->DecideOn(*workers);   // the new process decides on the same workers
    Drain();
}

GameSettings VariantSettings() {
    GameSettings s;
    s.tables.clear();
    for (rules::Variant v : {rules::Variant::normal, rules::Variant::solo, rules::Variant::mirror, rules::Variant::whiz,
                             rules::Variant::suicide}) {
        TableEntry e;
        // The stake alone tells the variants apart: enum value 2 gets 300, so Join(300, 5) asks
        // for that table.
        e.stake = 100 * (static_cast<int>(v) + 1);
        e.rounds = 5;
        e.name = std::string(rules::VariantName(v));
        e.variant = v;
        s.tables.push_back(e);
    }
    // A free one-round table beside the five, kept unlisted, for tests that want a short game
    // without chips at stake.
    TableEntry free;
    free.stake = 0;
    free.rounds = 1;
    free.name = "Quick";
    free.listed = false;
    s.tables.push_back(free);
    return s;
}

}  // namespace server::test
