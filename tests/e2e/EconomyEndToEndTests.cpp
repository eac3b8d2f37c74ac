// The chips economy end to end: the local server and a headless client driven through its automation
// channel. The wheel lands on the server's sector and the balance rises by the grant; the collect button
// pays when its countdown ends; a rewarded video pays; an order is stored and listed by the operator
// command; more games lists the configured games.

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <functional>

#include "Processes.h"
#include "client/core/JSONObject.h"
#include "wire/Json.h"

namespace e2e {
namespace {

using client::JSONObject;
using namespace std::chrono_literals;

// The first entry of each array drives the first timed collect: MAGIC_TIME[0] makes it collectable
// after 3 seconds and MAGIC_BONUS[0] pays 700. With the 250 for a video and the 1000 price of
// "tee", the balance checks below run w, w + 700, w + 950 and w - 50, where w is the balance after
// the wheel, so changing a number here means changing those sums. The escaped slashes in the
// second game's link are JSON escapes that must decode to plain slashes.
constexpr const char* kEconomySettings = R"({
  "config": {"MAGIC_TIME": [3, 3600], "MAGIC_BONUS": [700, 900]},
  "game": {"economy": {
    "video_bonus": 250, "video_daily_limit": 2,
    "shop": [{"id": "tee", "description": "T-shirt", "chip_price": 1000, "rdp_price": 5,
              "images": ["shop/tee.png"], "sizes": ["M", "L"], "colors": ["#FF0000"]}],
    "withdrawals": [{"id": 1, "chips": 500, "amount": 5}],
    "more_games": [{"name": "Hearts", "icon": "3", "link": "https://store.invalid/hearts"},
                   {"name": "Rummy", "icon": "4", "link": "https:\/\/store.invalid\/rummy"},
                   {"name": "Gin", "icon": "5", "link": "https://store.invalid/gin"}]}}})";

// Drives one headless client over pipes: a request is one JSON line on stdin, and answers come
// back on stdout mixed with events the client reports by itself. The methods share that one
// stream, so whoever reads a line consumes it; only "received" events survive, in `received`, for
// a later Answer.
class Client {
public:
    // The socket, config and internet-check addresses are all derived from the local server's URL.
    // Stdin has to be a pipe because Request writes to it.
    Client(const Server& server, const std::filesystem::path& data) {
        testsupport::ChildOptions options;
        options.in = testsupport::Stream::kPipe;
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{SPADES_CLIENT_PATH, "--headless", "--automation", "--data-dir", data.string(), "--socket-url",
                                     server.Url(), "--config-url", server.Url() + "/config", "--internet-check-url",
                                     server.Url() + "/ping", "--log-level", "warn"},
            options);
    }
    ChildProcess& Proc() { return *process_; }

    // Reads lines until one satisfies `match`; every "received" event is kept.
    std::optional<JSONObject> Expect(double seconds, const std::function<bool(const JSONObject&)>& match) {
        // One deadline covers the whole call, so a stream of lines that don't match cannot extend
        // the wait.
        const auto deadline = std::chrono::steady_clock::now() + testsupport::Seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            auto line = process_->ReadLine(deadline);
            if (!line) return std::nullopt;
            auto parsed = wire::ParseJson(*line);
            // A line that isn't JSON is skipped, not treated as a failure.
            if (!parsed) continue;
            // Kept before `match` runs, so the matching event itself is stored as well; Answer
            // relies on this when it moves `seen_` to the end of the list.
            if (parsed->value("event", "") == "received") received.push_back(*parsed);
            if (match(*parsed)) return parsed;
        }
        return std::nullopt;
    }
    // Ids start at 1 and rise by one per request. A line without an id reads as -1 and so can
    // never pass for an answer. Lines read while waiting are dropped unless they are "received"
    // events, and no answer within 10 seconds gives nullopt.
    std::optional<JSONObject> Request(JSONObject request) {
        const int id = ++id_;
        request["id"] = id;
        process_->Send(wire::DumpJson(request));
        return Expect(10.0, [id](const JSONObject& j) { return j.value("id", -1) == id; });
    }
    // Polls by asking for the whole state and returns the first one that satisfies `ready`, so
    // callers can read further values from the same snapshot. It gives up early if a state request
    // goes unanswered. `ready` sees each intermediate state too, so it has to cope with parts that
    // are still null.
    std::optional<JSONObject> WaitForState(double seconds, const std::function<bool(const JSONObject&)>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::Seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            auto state = Request({{"cmd", "state"}});
            if (!state) return std::nullopt;
            if (ready(*state)) return state;
            // The pause is a request to the client, not a sleep here, so its output keeps being
            // read and server answers arriving meanwhile land in `received`.
            Request({{"cmd", "wait"}, {"seconds", 0.2}});
        }
        return std::nullopt;
    }
    // True only if the client reports "clicked"; any other event, or no answer, counts as a failed
    // press.
    bool Click(const std::string& screen, const std::string& button) {
        auto answer = Request({{"cmd", "click"}, {"screen", screen}, {"button", button}});
        return answer && answer->value("event", "") == "clicked";
    }
    // The answer of the server to `en`, waited for after whatever was already received.
    std::optional<JSONObject> Answer(const std::string& en, double seconds) {
        // The answer may already have been read by a Request or WaitForState since the last call,
        // so the stored events are searched first. Moving `seen_` past the hit keeps a second call
        // for the same `en` from returning the old answer: the collect and the video both wait for
        // "collectBonus" and must each get their own.
        for (std::size_t i = seen_; i < received.size(); ++i) {
            if (received[i].value("en", "") == en) {
                seen_ = i + 1;
                return received[i];
            }
        }
        auto found = Expect(seconds, [&](const JSONObject& j) { return j.value("event", "") == "received" && j.value("en", "") == en; });
        // Whatever arrived before the match is skipped as well, so answers must be asked for in
        // the order they come. On a timeout the events read so far are passed over too.
        seen_ = received.size();
        return found;
    }
    // Only ever appended to, since `seen_` is an index into it; removing entries would make Answer
    // skip or repeat events.
    std::vector<JSONObject> received;

private:
    std::unique_ptr<ChildProcess> process_;
    int id_ = 0;
    std::size_t seen_ = 0;
};

// Needs a state that has a dashboard with a numeric chips value, so it is first used once the
// Dashboard has been reached.
long long Chips(const JSONObject& state) { return state["dashboard"]["chips"].get<long long>(); }

TEST(EconomyEndToEnd, WheelCollectVideoShopAndMoreGamesAgainstTheServer) {
    TempDir dir{"e2e-economy"};
    Server server(dir.Path(), kEconomySettings);
    ASSERT_TRUE(server.Started()) << ReadFile(dir.Path() / "server.err");
    // The product's picture, served by the server's own picture route.
    constexpr unsigned char kPng[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
        0x08, 0x00, 0x00, 0x00, 0x08, 0x08, 0x06, 0x00, 0x00, 0x00, 0xc4, 0x0f, 0xbe, 0x8b, 0x00, 0x00, 0x00, 0x12, 0x49,
        0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0xa6, 0x67, 0xf5, 0x1f, 0x1f, 0x66, 0x18, 0x19, 0x0a, 0x00, 0xbb, 0x51,
        0x8b, 0x41, 0x67, 0x79, 0x6a, 0x29, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // An ofstream doesn't create folders, so they are made first. The path below "images" must
    // equal the product's "images" entry in the settings, "shop/tee.png", and the file must be
    // there before the shop is opened.
    std::filesystem::create_directories(dir.Path() / "server" / "images" / "shop");
    std::ofstream(dir.Path() / "server" / "images" / "shop" / "tee.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    Client client(server, dir.Path() / "client");
    ASSERT_TRUE(client.Proc().Started());
    // Both conditions are needed: the login screen alone doesn't show that the socket is
    // connected, and the guest login goes to the server.
    ASSERT_TRUE(client.WaitForState(30.0, [](const JSONObject& s) {
        return s["connection"].value("connected", false) && s.value("currentState", "") == "Login";
    })) << ReadFile(dir.Path() / "server.err");
    ASSERT_TRUE(client.Click("LoginUI", "guest"));

    // The daily wheel, on the sector the server granted.
    auto wheel = client.WaitForState(15.0, [](const JSONObject& s) {
        return s.value("currentState", "") == "Dashboard" && s["economy"]["wheel"].is_object();
    });
    ASSERT_TRUE(wheel);
    // The balance, sector and grant come from one snapshot taken before the spin, so the landing
    // is compared with what the server had already decided.
    const long long before = Chips(*wheel);
    const int sector = (*wheel)["economy"]["dailyBonus"]["bonus_index"].get<int>();
    const long long grant = (*wheel)["economy"]["dailyBonus"]["total_chips"].get<long long>();
    const JSONObject sectors = (*wheel)["economy"]["wheel"]["sectors"];
    ASSERT_EQ(sectors.size(), 12u);
    EXPECT_EQ(sectors[0], "100");
    EXPECT_GT(grant, 0);
    client.Request({{"cmd", "wait"}, {"seconds", 1.6}});
    ASSERT_TRUE(client.Click("DailyBonusUI", "spin"));
    auto landed = client.WaitForState(15.0, [](const JSONObject& s) { return s["economy"]["wheel"].value("collectPopup", false); });
    ASSERT_TRUE(landed);
    EXPECT_EQ((*landed)["economy"]["wheel"]["landedSector"], sector);
    // The label has to agree with the sector as well as the index: sector 0, labelled "100", would
    // have to show "100 Coins".
    EXPECT_EQ((*landed)["economy"]["wheel"]["sectors"][sector].get<std::string>() + " Coins",
              (*landed)["economy"]["wheel"]["totalText"]);
    ASSERT_TRUE(client.Click("DailyBonusUI", "collect"));
    // Read once, not polled: the balance must already include the grant when the collect press has
    // been answered.
    auto collected = client.Request({{"cmd", "state"}});
    ASSERT_TRUE(collected);
    EXPECT_EQ(Chips(*collected), before + grant);
    const long long after_wheel = before + grant;

    // The timed collect: collectable after the server's three seconds, paid at the server's amount.
    auto ready = client.WaitForState(10.0, [](const JSONObject& s) { return s["economy"]["collect"].value("collectable", false); });
    ASSERT_TRUE(ready);
    EXPECT_EQ((*ready)["economy"]["collect"]["text"], "COLLECT COINS");
    ASSERT_TRUE(client.Click("Dashboard", "collect"));
    auto paid = client.Answer("collectBonus", 10.0);
    ASSERT_TRUE(paid);
    EXPECT_EQ((*paid)["status"], "success");
    auto after_collect = client.WaitForState(5.0, [&](const JSONObject& s) { return Chips(s) == after_wheel + 700; });
    ASSERT_TRUE(after_collect) << "the balance did not rise by the collect";
    // Index 1 selects the second countdown, 3600 seconds, so the timer is still ticking however
    // late within the 6 seconds the state is read.
    auto next = client.WaitForState(6.0, [](const JSONObject& s) { return s["economy"]["timer"]["index"] == 1 && s["economy"]["timer"]["ticking"] == true; });
    ASSERT_TRUE(next);

    // A rewarded video watched to its end (after the interstitial the wheel's collect may have brought).
    client.Request({{"cmd", "ad"}, {"action", "close"}});
    ASSERT_TRUE(client.Click("Dashboard", "freechips"));
    client.Request({{"cmd", "wait"}, {"seconds", 0.6}});
    bool watched = false;
    // A video may not be ready at once, so press and watch are retried up to 20 times, half a
    // client second apart. An answer other than "ad" means nothing was watched yet; a refused
    // press fails the test at once.
    for (int attempt = 0; attempt < 20 && !watched; ++attempt) {
        ASSERT_TRUE(client.Click("FreeChips", "freechip"));
        auto watch = client.Request({{"cmd", "ad"}, {"action", "watch"}});
        watched = watch && watch->value("event", "") == "ad";
        if (!watched) client.Request({{"cmd", "wait"}, {"seconds", 0.5}});
    }
    ASSERT_TRUE(watched) << "no rewarded video became ready: " << wire::DumpJson((*client.Request({{"cmd", "state"}}))["ads"]);
    client.Request({{"cmd", "ad"}, {"action", "close"}});   // the reward comes once the finished video is closed
    auto video = client.Answer("collectBonus", 10.0);
    ASSERT_TRUE(video);
    EXPECT_EQ((*video)["status"], "success");
    auto after_video = client.WaitForState(5.0, [&](const JSONObject& s) { return Chips(s) == after_wheel + 700 + 250; });
    ASSERT_TRUE(after_video) << "the video did not pay";
    ASSERT_TRUE(client.Click("FreeChips", "close"));

    // The prize shop: an order with every field.
    client.Request({{"cmd", "wait"}, {"seconds", 0.6}});
    ASSERT_TRUE(client.Click("Dashboard", "shop"));
    auto shop = client.WaitForState(10.0, [](const JSONObject& s) { return s["economy"]["shop"].is_object(); });
    ASSERT_TRUE(shop);
    EXPECT_EQ((*shop)["economy"]["shop"]["product"]["product"], "tee");
    EXPECT_EQ((*shop)["economy"]["shop"]["product"]["pictures"][0], "shop/tee.png");
    auto picture = client.WaitForState(10.0, [](const JSONObject& s) {
        // Until the download arrives the product shows the placeholder "icon-chips". The null
        // check comes first because a polled state may have no open shop.
        return s["economy"]["shop"].is_object() && s["economy"]["shop"]["product"]["picture"] != "icon-chips";
    });
    EXPECT_TRUE(picture) << "the product's picture did not arrive from the server's picture route";
    ASSERT_TRUE(client.Click("ShopUI", "chipsubmit"));   // an empty form: a toast, nothing sent
    auto filled = client.Request({{"cmd", "shopFill"},
                                  {"fields", {{"full_name", "Riley Stone"}, {"country", "Ireland"}, {"address", "1 Main Street"},
                                              {"city", "Cork"}, {"state", "Munster"}, {"postal_code", "T12 AB34"},
                                              {"telephone", "+353 21 555 0100"}}}});
    ASSERT_TRUE(filled);
    EXPECT_EQ((*filled)["event"], "shopFilled");
    // Sizes count from 0, so "size1" is "L", which the operator's listing must show later. No
    // colour is pressed, yet the listing must carry the only one configured.
    ASSERT_TRUE(client.Click("ShopUI", "size1"));
    ASSERT_TRUE(client.Click("ShopUI", "chipsubmit"));
    // This takes the first "buyShopItem" answer not yet seen, so if the empty form had been sent
    // and refused, that refusal would turn up here in place of the success.
    auto order = client.Answer("buyShopItem", 10.0);
    ASSERT_TRUE(order);
    EXPECT_EQ((*order)["status"], "success") << wire::DumpJson((*client.Request({{"cmd", "state"}}))["alert"]);
    // Both must hold in one state: 1000 chips gone exactly once, and the shop closed.
    auto after_order = client.WaitForState(5.0, [&](const JSONObject& s) {
        return Chips(s) == after_wheel + 700 + 250 - 1000 && s["economy"]["shop"].is_null();
    });
    ASSERT_TRUE(after_order) << "the order did not charge the catalogue's price or the shop stayed open";

    // More games, from the server's own endpoint.
    auto games = client.WaitForState(5.0, [](const JSONObject& s) { return s["economy"]["moreGames"]["games"].size() == 3; });
    ASSERT_TRUE(games) << "the more-games list did not arrive";
    // This is the link written with escaped slashes in the settings; it must arrive with plain
    // ones.
    EXPECT_EQ((*games)["economy"]["moreGames"]["games"][1]["link"], "https://store.invalid/rummy");
    auto opened = client.Request({{"cmd", "moreGames"}});
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)["popup"], true);
    // The popup is reported open straight away, but its cells are polled for because they may fill
    // in later.
    auto cells = client.WaitForState(5.0, [](const JSONObject& s) {
        return s["economy"]["moreGames"]["popup"].is_object() && s["economy"]["moreGames"]["popup"]["cells"].size() == 3;
    });
    ASSERT_TRUE(cells);
    EXPECT_EQ((*cells)["economy"]["moreGames"]["popup"]["cells"][0]["name"], "Hearts");

    client.Request({{"cmd", "quit"}});
    // Wait gives no value on a timeout, which also differs from 0, so a client that hangs fails
    // here just like one that exits with an error.
    EXPECT_EQ(client.Proc().Wait(10s), 0);

    // The operator's listing of the stored order.
    ChildProcess orders = StartProcess(SPADES_SERVER_PATH, {"orders", "--data-dir", (dir.Path() / "server").string()},
                                       dir.Path() / "orders.out", dir.Path() / "orders.err");
    ASSERT_EQ(orders.Wait(20s), 0) << ReadFile(dir.Path() / "orders.err");
    const std::string listing = ReadFile(dir.Path() / "orders.out");
    // Ties the stored order to the form: the second size, the configured colour and the chip
    // price, with the delivery fields checked next.
    EXPECT_NE(listing.find("tee size \"L\" colour \"#FF0000\" for 1000 chips"), std::string::npos) << listing;
    EXPECT_NE(listing.find("deliver to Riley Stone, 1 Main Street, Cork, Munster T12 AB34, Ireland, telephone +353 21 555 0100"),
              std::string::npos)
        << listing;
    // Delivery details never reach the server's log.
    EXPECT_EQ(ReadFile(dir.Path() / "server.err").find("Riley Stone"), std::string::npos);
}

}  // namespace
}  // namespace e2e
