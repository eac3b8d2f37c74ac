// Fuzzes the game server's request path: a few connections send whatever the input says, interleaved
// with clock jumps, disconnects and logins, against an in-memory store and a manual clock.
//
// Input: lines. The first byte of a line picks the action; the rest is JSON text.
//   0..3   connection n sends the envelope in the rest (its real token is added when none is given)
//   4      the clock jumps to the next waiting timer, a few times over
//   5      connection (next byte) closes and a new one opens in its place
//   6      connection (next byte) logs in as a guest
//   7      connection (next byte) asks to join the table in the rest ({"bv":..,"totalRound":..})
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <random>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "server/game/GameServer.h"
#include "server/game/Timers.h"
#include "server/store/Store.h"

namespace {

using nlohmann::json;

class RecordingOutbound : public server::Outbound {
public:
    void Send(server::ConnectionId id, const nlohmann::ordered_json& message) override {
        // Every message must serialise: a value the writer refuses would fail in the transport.
        const std::string text = message.dump();
        if (message.value("en", "") == "GAME_LOGIN" && message.value("status", "") == "success" && id < 64) {
            tokens[id] = message.value("token", "");
        }
        bytes += text.size();
    }
    void Close(server::ConnectionId) override {}
    std::string tokens[64];
    std::size_t bytes = 0;
};

struct World {
    World() {
        spdlog::set_level(spdlog::level::off);
        std::string error;
        store = server::Store::Open(":memory:", &error);
        server::GameSettings settings = server::GameSettings::Fast();
        // The searching computer player at a token budget: its paths are fuzzed, not its strength, and a
        // full budget under the sanitizers would leave a few inputs a second.
        settings.bot_card_samples = 2;
        settings.bot_bid_samples = 2;
        // A seeded shuffle keeps every input reproducible.
        server = std::make_unique<server::GameServer>(io, out, settings, *store, timers,
                                                      [this](std::vector<rules::Card>& deck) { std::shuffle(deck.begin(), deck.end(), rng); });
        for (int i = 0; i < 4; ++i) Open(i);
    }
    ~World() {
        server.reset();
        Drain();
    }
    // Runs what is ready, the store thread's completions included.
    void Drain() {
        for (int guard = 0; guard < 100000; ++guard) {
            io.restart();
            std::size_t ran = io.poll();
            if (server) server->WaitForStore();
            io.restart();
            ran += io.poll();
            if (ran == 0) break;
        }
    }
    void Open(int slot) {
        connection[slot] = next++;
        server->OnOpen(connection[slot], "127.0.0.1");
    }
    void Send(int slot, json envelope) {
        if (envelope.is_object() && !envelope.contains("token") && connection[slot] < 64) {
            envelope["token"] = out.tokens[connection[slot]];
        }
        server->OnRequest(connection[slot], std::move(envelope));
        Drain();
    }

    boost::asio::io_context io;
    server::ManualTimers timers;
    RecordingOutbound out;
    std::unique_ptr<server::Store> store;
    std::unique_ptr<server::GameServer> server;
    server::ConnectionId connection[4] = {};
    server::ConnectionId next = 1;
    std::mt19937 rng{7};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World world;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    while (!input.empty() && lines++ < 200) {
        const std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.empty()) continue;
        const int action = static_cast<unsigned char>(line[0]) % 8;
        const int slot = line.size() > 1 ? static_cast<unsigned char>(line[1]) % 4 : 0;
        const json body = json::parse(line.substr(std::min<std::size_t>(line.size(), action < 4 ? 1 : 2)), nullptr, false);
        switch (action) {
            case 4:
                for (int i = 0; i < 1 + slot * 8; ++i) {
                    if (!world.timers.FireNext()) break;
                    world.Drain();
                }
                break;
            case 5:
                world.server->OnClose(world.connection[slot]);
                world.Open(slot);
                world.Drain();
                break;
            case 6:
                world.Send(slot, json{{"en", "GAME_LOGIN"}, {"did", "fuzz-device-0123456789-" + std::to_string(slot)},
                                      {"data", {{"ult", "guest"}}}});
                break;
            case 7:
                world.Send(slot, json{{"en", "selectTableAndJoin"}, {"data", body.is_discarded() ? json::object() : body}});
                break;
            default:
                if (!body.is_discarded()) world.Send(action, body);
                break;
        }
    }
    const auto summary = world.store->Summary();
    if (summary && summary->balances + summary->open_pots != summary->grants - summary->sinks) __builtin_trap();
    return 0;
}
