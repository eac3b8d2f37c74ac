/*
 * Connects the economy to the lobby: it answers the clients' collect, shop, withdrawal and ticker
 * requests, adds the daily bonus and the collect timer to a login, and announces winners. A
 * request that moves chips starts on the lobby strand, does its database work on the store's
 * thread and comes back through the lobby's executor to send the reply. ticker_ and online_ belong
 * to the strand and have no lock, so the work on the store's thread must not touch them. A payment
 * is followed by a second message with the new balance. Wins are shown here and published to the
 * other nodes, whose own modules show them in turn.
 */
#include "server/economy/EconomyModule.h"

#include <atomic>
#include <chrono>
#include <map>
#include <random>

#include <spdlog/spdlog.h>

#include "server/economy/CollectTimer.h"
#include "server/economy/DailyBonus.h"
#include "server/economy/EconomyDb.h"
#include "server/economy/EconomySettings.h"
#include "server/economy/FreeChips.h"
#include "server/economy/Shop.h"
#include "server/economy/Ticker.h"
#include "server/game/Wire.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"

namespace server::economy {
namespace {

constexpr const char* kWinTopic = "ticker.win";

using Message = nlohmann::ordered_json;

// Settings that cannot be read do not stop the module: it logs the reason and runs on the
// defaults.
EconomySettings SettingsOf(const Lobby& lobby) {
    std::string error;
    std::optional<EconomySettings> s = EconomySettings::FromJson(lobby.settings().economy, &error);
    if (!s) {
        // The server program refuses such a file before start-up; this is a harness or a mistake.
        spdlog::error("economy settings refused ({}); the defaults apply", error);
        return EconomySettings{};
    }
    return *s;
}

// Carries the whole balance and not the change, so a client whose count has drifted is right again
// after it.
Message Chips(std::int64_t balance) {
    Message uc;
    uc["chips"] = balance;
    return wire::Success("UC", std::move(uc));
}

// The client is told the seconds left, not the time of day, so its own clock need not agree with
// the server's.
Message CollectTimerData(const CollectState& state) {
    Message t;
    t["index"] = state.index;
    t["seconds"] = state.seconds_left;
    return t;
}

class EconomyModule final : public Module {
public:
    // ticker_ is sized from settings_, so settings_ has to stay declared before it: members are
    // initialised in the order of their declaration. The posted task and the subscription keep
    // `this`, so the module must outlive them both.
    EconomyModule(Lobby& lobby, EconomyClock clock)
        : lobby_(lobby), clock_(std::move(clock)), settings_(SettingsOf(lobby)),
          ticker_(static_cast<std::size_t>(settings_.ticker_size)) {
        lobby_.store_thread().Post([this](Store& store) { Schema(store); });
        // The winners of every node of a cluster are on every node's ticker.
        lobby_.cluster().Subscribe(kWinTopic, [this](const nlohmann::json& body, const std::string& from) {
            // A winner without a picture or a message is dropped; one without a time is shown with
            // the time of its arrival.
            const auto picture = wire::ReadText(body, "pp", 1024);
            const auto message = wire::ReadText(body, "message", 256);
            if (!picture || !message) return spdlog::warn("economy: dropped a winner from node {} without picture and message", from);
            Show(*picture, *message, wire::ReadInt(body, "time").value_or(clock_.now()));
        });
    }

    void Register(Router& router) override {
        router.On("collectBonus", [this](const RequestContext& r) { OnCollect(r); });
        router.On("winnerNotificationList", [this](const RequestContext& r) {
            lobby_.Send(r.connection, wire::Success("winnerNotificationList", ticker_.List()));
        });
        // The shop's list is built from the settings alone, so it is answered at once, without the
        // store's thread.
        router.On("shopList", [this](const RequestContext& r) {
            lobby_.Send(r.connection, wire::Success("shopList", ShopListData(settings_)));
        });
        router.On("buyShopItem", [this](const RequestContext& r) { OnBuy(r); });
        router.On("withdrawChips", [this](const RequestContext& r) { OnWithdraw(r); });
    }

    // Works directly on the store it is given, with no post to another thread, because what it
    // adds to `data` has to be there when it returns. A bonus or a timer that fails is logged and
    // left out, and the login goes on.
    void ExtendLogin(Store& store, const Account& account, nlohmann::ordered_json& data) override {
        Schema(store);
        const std::int64_t now = clock_.now();
        // The sector is drawn on every login, even when no bonus is due; GrantDailyBonus decides
        // that. With no amounts there is nothing to draw from, and the picker must not be called
        // with 0.
        const int sector = settings_.daily_bonus.empty() ? 0 : clock_.pick_sector(static_cast<int>(settings_.daily_bonus.size()));
        store.WithDb([&](sql::Db& db) {
            std::string error;
            // The login's `chips` was read before the grant: the client adds the grant itself when the
            // player collects it from the wheel.
            if (const auto grant = GrantDailyBonus(db, account.id, now, settings_, sector, &error)) {
                Message bonus;
                bonus["total_chips"] = grant->amount;
                bonus["bonus_index"] = grant->sector;
                bonus["day_bonus"] = grant->amount;
                data["bonus"] = std::move(bonus);
            } else if (!error.empty()) {
                spdlog::error("daily bonus of account {} failed: {}", account.id, error);
            }
            // Comes after the grant's transaction has ended: both functions open their own and
            // rewrite the same account row, so this one has to read the day the grant stored.
            if (const auto state = CollectStateAt(db, account.id, now, settings_, &error)) {
                data["collectTimer"] = CollectTimerData(*state);
            } else if (!error.empty()) {
                spdlog::error("collect timer of account {} failed: {}", account.id, error);
            }
        });
    }

    void OnLogin(std::int64_t account_id, ConnectionId id) override { online_[account_id] = id; }
    void OnLogout(std::int64_t account_id, ConnectionId id) override {
        // Only the connection that is still registered is removed. When an account logs in on
        // connection 2 and the logout of its old connection 1 arrives afterwards, the entry for 2
        // stays.
        if (const auto it = online_.find(account_id); it != online_.end() && it->second == id) online_.erase(it);
    }

    // Announces each seat that won chips in a paid game with a stake. The picture is not part of
    // the result, so it is looked up on the store's thread first, and the announcement follows on
    // the strand.
    void OnGameFinished(const GameResult& result) override {
        if (result.stake <= 0 || !result.paid) return;
        for (const GameSeatResult& seat : result.seats) {
            if (!seat.won || seat.payout <= 0 || seat.account_id == 0) continue;
            // The lambdas run after this method has returned, so they take copies and no reference
            // into `result`.
            const std::int64_t account_id = seat.account_id;
            const std::string name = seat.name;
            const std::int64_t payout = seat.payout;
            lobby_.store_thread().Post([account_id](Store& store) { return store.FindAccount(account_id); },
                                       lobby_.Executor(), [this, name, payout](std::optional<Account> account) {
                                           // An account that is not found is still announced, with
                                           // an empty picture.
                                           Announce(account ? account->picture : std::string(), WinnerMessage(name, payout));
                                       });
        }
    }

private:
    void Schema(Store& store) {
        // The flag is set only on success, so after a failure the next login tries to create the
        // tables again.
        if (schema_ready_.load()) return;
        std::string error;
        if (store.WithDb([&](sql::Db& db) { return EnsureSchema(db, &error); })) {
            schema_ready_.store(true);
        } else {
            spdlog::error("economy tables could not be created: {}", error);
        }
    }

    // On the lobby strand: a winner for the ticker, sent to everyone on the dashboard.
    void Announce(const std::string& picture, const std::string& message) {
        // One reading of the clock serves both calls, so the win carries the same time on every
        // node's ticker.
        const std::int64_t now = clock_.now();
        lobby_.cluster().Publish(kWinTopic, {{"pp", picture}, {"message", message}, {"time", now}});
        Show(picture, message, now);
    }

    // Adds the winner to the ticker for later requests of the list, then sends it to the players
    // logged in here who are not at a table. It must run on the lobby strand, for ticker_ and
    // online_.
    void Show(const std::string& picture, const std::string& message, std::int64_t when) {
        const Message notification = ticker_.Add(picture, message, when);
        const Message event = wire::Success("winnerNotification", notification);
        for (const auto& [account_id, connection] : online_) {
            if (!lobby_.TableOf(account_id)) lobby_.Send(connection, event);
        }
    }

    // Serves two kinds of collect under one request name: a rewarded video when `source` is
    // "video", and the timed collect for any other value or none.
    void OnCollect(const RequestContext& r) {
        // The amount the client names ("bonus": 100) is not read: the server pays its own amounts.
        const bool video = wire::ReadText(r.data, "source", 16).value_or("") == "video";
        const ConnectionId id = r.connection;
        const std::int64_t account_id = r.account_id;
        // The time is taken when the request arrives, so waiting for the store's thread does not
        // change whether a collect is due.
        const std::int64_t now = clock_.now();
        if (video) {
            lobby_.store_thread().Post(
                [this, account_id, now](Store& store) {
                    return store.WithDb([&](sql::Db& db) { return PayRewardedVideo(db, account_id, now, settings_); });
                },
                lobby_.Executor(), [this, id](VideoResult result) {
                    if (!result.paid) return lobby_.Send(id, wire::Error("collectBonus", result.refusal));
                    // This reply has no collectTimer, unlike the timed one below: it reports the
                    // videos left today instead.
                    Message data;
                    data["bonus"] = result.amount;
                    data["source"] = "video";
                    data["videosLeft"] = result.left_today;
                    lobby_.Send(id, wire::Success("collectBonus", std::move(data)));
                    lobby_.Send(id, Chips(result.balance));
                });
            return;
        }
        lobby_.store_thread().Post(
            [this, account_id, now](Store& store) {
                return store.WithDb([&](sql::Db& db) { return Collect(db, account_id, now, settings_); });
            },
            lobby_.Executor(), [this, id](CollectResult result) {
                if (!result.paid) {
                    // The cycle as it stands, so that the client's countdown agrees again.
                    Message refusal = wire::Error("collectBonus", result.refusal);
                    refusal["data"]["collectTimer"] = CollectTimerData(result.next);
                    return lobby_.Send(id, refusal);
                }
                Message data;
                data["bonus"] = result.amount;
                data["collectTimer"] = CollectTimerData(result.next);
                lobby_.Send(id, wire::Success("collectBonus", std::move(data)));
                lobby_.Send(id, Chips(result.balance));
            });
    }

    // The order is checked on the strand against the settings, so a faulty one is refused without
    // reaching the store. Charging and storing it are left to PlaceOrder, and its result decides
    // between refusal and order number.
    void OnBuy(const RequestContext& r) {
        std::string refusal;
        std::optional<Order> order = CheckOrder(r.data, settings_, &refusal);
        if (!order) return lobby_.Send(r.connection, wire::Error("buyShopItem", refusal));
        const ConnectionId id = r.connection;
        const std::int64_t account_id = r.account_id;
        const std::int64_t now = clock_.now();
        lobby_.store_thread().Post(
            [account_id, order = std::move(*order), now](Store& store) {
                return store.WithDb([&](sql::Db& db) { return PlaceOrder(db, account_id, order, now); });
            },
            lobby_.Executor(), [this, id, account_id](ChargeResult result) {
                if (!result.done) return lobby_.Send(id, wire::Error("buyShopItem", result.refusal));
                // The order's number only: delivery details stay out of the log.
                spdlog::info("shop order {} stored for account {}", result.id, account_id);
                Message data;
                data["orderId"] = result.id;
                lobby_.Send(id, wire::Success("buyShopItem", std::move(data)));
                lobby_.Send(id, Chips(result.balance));
            });
    }

    void OnWithdraw(const RequestContext& r) {
        // The client names only the option's id; the option itself comes from the server's
        // settings.
        const WithdrawalOption* option = settings_.FindWithdrawal(wire::ReadInt(r.data, "id").value_or(0));
        if (!option) return lobby_.Send(r.connection, wire::Error("withdrawChips", "This withdrawal is not offered."));
        const ConnectionId id = r.connection;
        const std::int64_t account_id = r.account_id;
        const std::int64_t now = clock_.now();
        lobby_.store_thread().Post(
            [account_id, option = *option, now](Store& store) {
                return store.WithDb([&](sql::Db& db) { return RequestWithdrawal(db, account_id, option, now); });
            },
            lobby_.Executor(), [this, id, account_id](ChargeResult result) {
                if (!result.done) return lobby_.Send(id, wire::Error("withdrawChips", result.refusal));
                spdlog::info("withdrawal {} requested by account {}", result.id, account_id);
                Message data;
                data["withdrawalId"] = result.id;
                lobby_.Send(id, wire::Success("withdrawChips", std::move(data)));
                lobby_.Send(id, Chips(result.balance));
            });
    }

    Lobby& lobby_;
    EconomyClock clock_;
    // Read on the lobby strand and on the store's thread without a lock, which works because it
    // does not change after construction.
    const EconomySettings settings_;
    Ticker ticker_;                                   // lobby strand
    std::map<std::int64_t, ConnectionId> online_;     // lobby strand: logged-in accounts
    std::atomic<bool> schema_ready_{false};
};

}  // namespace

// The time comes from the system clock and not the steady one, because it is stored in the
// database and turned into calendar days, and so has to keep its meaning after a restart.
EconomyClock EconomyClock::System() {
    return EconomyClock{
        [] {
            return static_cast<std::int64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
        },
        [](int n) {
            std::random_device device;
            // Both ends are included, so n amounts give 0 to n - 1; n must be at least 1, or the
            // range would be invalid.
            return std::uniform_int_distribution<int>(0, n - 1)(device);
        }};
}

std::unique_ptr<Module> MakeEconomyModule(Lobby& lobby, EconomyClock clock) {
    return std::make_unique<EconomyModule>(lobby, std::move(clock));
}

}  // namespace server::economy
