/*
 * Answers the profile, rename, picture, avatar, gift and leaderboard requests, adds the owned
 * avatars to the login data and records finished games that are not recorded yet. A handler checks
 * what it can from the request alone, then posts a unit to the store's thread; the answer goes out
 * afterwards on the lobby's executor. Gifts take a longer way, through the table before and after
 * the payment. The units capture copies, because they run after the handler has returned.
 * Purchases are charged through Store::Spend, at prices computed on the server.
 */
#include "server/profile/ProfileModule.h"

#include <array>
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

#include "server/game/Table.h"
#include "server/game/Wire.h"
#include "server/profile/Avatars.h"
#include "server/profile/Gifts.h"
#include "server/profile/Leaderboard.h"
#include "server/profile/Names.h"
#include "server/profile/Statistics.h"
#include "server/profile/Upload.h"
#include "server/store/Sql.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"

namespace server::profile {
namespace {

using Message = nlohmann::ordered_json;

// What a store unit tells the lobby: an answer for the caller, and a chip update when chips moved.
struct Outcome {
    // The whole message for the caller, success or error; Run sends it last.
    Message answer;
    // Set only after a purchase; without it no "UC" message goes out.
    std::optional<std::int64_t> balance;
    // Chips charged; 0 suppresses the "audioDepositChips" notice.
    std::int64_t spent = 0;
};

Message Counts(const PlayCounts& c) {
    Message m;
    m["gamePlayed"] = c.played;
    m["gameWon"] = c.won;
    return m;
}

class ProfileModule final : public Module {
public:
    // The schema functions belong on the store's thread, hence the posted unit; the chain stops at
    // the first that fails. The two forms of the name index match the comparisons NameTaken makes
    // in each dialect, so that its lookup need not scan all accounts.
    explicit ProfileModule(Lobby& lobby) : lobby_(lobby) {
        lobby_.store_thread().Post([](Store& store) {
            const bool ok = store.WithDb([](sql::Db& db) {
                return CreateStatisticsSchema(db) && CreateAvatarSchema(db) && CreateLeaderboardSchema(db) &&
                       sql::ExecSchema(db, sql::Dialect(db, "CREATE INDEX IF NOT EXISTS accounts_name_nocase ON accounts(name COLLATE NOCASE);",
                                                        "CREATE INDEX IF NOT EXISTS accounts_name_lower ON accounts(lower(name));"));
            });
            if (!ok) spdlog::error("profile: the schema could not be created");
            // The store gets the same function OnGameFinished calls, so both ways of recording a
            // game count alike.
            store.SetOutcomeWriter(RecordOutcomes);
        });
    }

    // The handlers capture `this`, so the module must exist for as long as the router can call
    // them. "buyAvatar" serves both buying and selecting, and the two boards share one handler.
    void Register(Router& router) override {
        router.On("userProfile", [this](const RequestContext& r) { OnProfile(r); });
        router.On("UMP", [this](const RequestContext& r) { OnRename(r); });
        router.On("changeProfile", [this](const RequestContext& r) { OnChangePicture(r); });
        router.On("buyAvatar", [this](const RequestContext& r) { OnBuyAvatar(r); });
        router.On("buyGift", [this](const RequestContext& r) { OnBuyGift(r); });
        router.On("leaderBoard", [this](const RequestContext& r) { OnBoard(r, false); });
        router.On("leaderBoardWinRatio", [this](const RequestContext& r) { OnBoard(r, true); });
    }

    // The store is already at hand here, so the read is made directly instead of through a posted
    // unit. A player without avatars gets an empty list.
    void ExtendLogin(Store& store, const Account& account, Message& data) override {
        const std::vector<int> owned = store.WithDb([&](sql::Db& db) { return OwnedAvatars(db, account.id); });
        data["avatars"] = owned;
    }

    void OnGameFinished(const GameResult& result) override {
        // Writing these outcomes again would count the game twice.
        if (result.outcomes_recorded) return;
        // A game without a pot (a free table), or whose payout failed: its counts get a unit of their own.
        std::vector<SeatOutcome> outcomes;
        for (const GameSeatResult& seat : result.seats) {
            // Only seats with a positive account id have statistics to keep; a game without any
            // such seat posts nothing.
            if (seat.account_id > 0) outcomes.push_back({seat.account_id, result.partners, seat.won});
        }
        if (outcomes.empty()) return;
        // `outcomes` is captured by copy, since the unit runs after this method has returned.
        lobby_.store_thread().Post([outcomes](Store& store) {
            const bool ok = store.WithDb([&](sql::Db& db) {
                sql::Transaction tx(db);
                // One transaction covers all seats of the game, and Commit is reached only if
                // RecordOutcomes succeeded.
                return tx.begun() && RecordOutcomes(db, outcomes) && tx.Commit();
            });
            if (!ok) spdlog::error("profile: a game's statistics could not be written");
        });
    }

private:
    // Runs `work(Store&) -> Outcome` on the store's thread and delivers its answer (and chip update).
    template <class Work>
    void Run(ConnectionId connection, Work work) {
        // `work` runs on the store's thread, the callback on the lobby's executor with the Outcome
        // it returned. After buying a 500-chip avatar the client receives "audioDepositChips" with
        // 500, then "UC" with the balance from Spend, then the answer; a failure sends the answer
        // alone. The callback uses `this`, so the module must still exist when it runs.
        lobby_.store_thread().Post(std::move(work), lobby_.Executor(), [this, connection](Outcome outcome) {
            if (outcome.spent > 0) {
                Message notice;
                notice["audioDepositChips"] = outcome.spent;
                lobby_.Send(connection, wire::Success("audioDepositChips", std::move(notice)));
            }
            if (outcome.balance) {
                Message uc;
                uc["chips"] = *outcome.balance;
                lobby_.Send(connection, wire::Success("UC", std::move(uc)));
            }
            lobby_.Send(connection, outcome.answer);
        });
    }

    // Static, so that units on the store's thread can call it without capturing the module.
    static Outcome Fail(const char* en, const std::string& message) { return {wire::Error(en, message), {}, 0}; }

    void OnProfile(const RequestContext& r) {
        const auto user = wire::ReadText(r.data, "userId", 64);
        if (!user || user->empty()) return lobby_.Send(r.connection, wire::Error(r.en, "The request must name a player."));
        // The prefix alone decides, so no lookup is made for such ids.
        if (user->starts_with("robot-")) {
            return lobby_.Send(r.connection, wire::Error(r.en, "Computer players have no profile."));
        }
        Run(r.connection, [user = *user](Store& store) {
            const auto account = store.FindAccountByPublicId(user);
            if (!account) return Fail("userProfile", "There is no player with that id.");
            const Statistics stats = store.WithDb([&](sql::Db& db) { return ReadStatistics(db, account->id); });
            Message d;
            d["_id"] = account->public_id;
            d["pp"] = account->picture;
            d["if"] = 0;
            d["isRobot"] = false;
            d["userName"] = account->name;
            d["chips"] = account->chips;
            // Partner and solo games are reported apart here, whereas TopWinners puts a single
            // pair of figures under "classicStatus".
            d["jokerStatus"] = Counts(stats.partner);
            d["classicStatus"] = Counts(stats.solo);
            return Outcome{wire::Success("userProfile", std::move(d)), {}, 0};
        });
    }

    void OnRename(const RequestContext& r) {
        const auto name = wire::ReadText(r.data, "un", 256);
        if (!name) return lobby_.Send(r.connection, wire::Error(r.en, "Please enter a name."));
        // The form of the name is checked before anything is posted, so a malformed name costs no
        // database work. Whether it is free is left to the unit.
        if (const auto why = CheckPlayerName(*name, ComputerPlayerNames())) return lobby_.Send(r.connection, wire::Error(r.en, *why));
        Run(r.connection, [account = r.account_id, name = *name](Store& store) {
            // The result is the reason for a refusal; nullopt means the name was saved.
            const auto result = store.WithDb([&](sql::Db& db) -> std::optional<std::string> {
                sql::Transaction tx(db);
                if (!tx.begun()) return "The name could not be saved. Please try again.";
                // Test and update are one unit on the store's thread, so another player's rename
                // runs before both or after both. A refusal leaves without reaching Commit.
                if (NameTaken(db, name, account)) return "That name is already taken.";
                sql::Statement st(db, "UPDATE accounts SET name = ? WHERE id = ?");
                st.Bind(1, name).Bind(2, account);
                if (!st.Run() || !tx.Commit()) return "The name could not be saved. Please try again.";
                return std::nullopt;
            });
            if (result) return Fail("UMP", *result);
            Message d;
            d["un"] = name;
            return Outcome{wire::Success("UMP", std::move(d)), {}, 0};
        });
    }

    void OnChangePicture(const RequestContext& r) {
        const auto pp = wire::ReadText(r.data, "pp", 256);
        if (!pp || pp->empty()) return lobby_.Send(r.connection, wire::Error(r.en, "The request must name a picture."));
        // Copied, so that the unit on the store's thread need not reach into the lobby's settings.
        const std::filesystem::path folder = lobby_.settings().pictures_dir;
        Run(r.connection, [account = r.account_id, pp = *pp, folder](Store& store) {
            // Read for the public id, against which the picture's name is checked.
            const auto found = store.FindAccount(account);
            if (!found) return Fail("changeProfile", "Your account could not be read. Please try again.");
            std::error_code ec;
            // The order matters: `pp` comes from the client and is joined to the folder only once
            // it has passed as this player's upload. An empty folder is refused, because `folder /
            // pp` would then be looked up in the working directory. With `ec`, a file system error
            // counts as no file instead of throwing.
            if (!IsOwnUploadedPicture(pp, found->public_id) || folder.empty() ||
                !std::filesystem::is_regular_file(folder / pp, ec)) {
                return Fail("changeProfile", "Only a picture you uploaded to this server can be your picture.");
            }
            if (!store.WithDb([&](sql::Db& db) { return SetPicture(db, account, pp); })) {
                return Fail("changeProfile", "The picture could not be saved. Please try again.");
            }
            Message d;
            d["pp"] = pp;
            return Outcome{wire::Success("changeProfile", std::move(d)), {}, 0};
        });
    }

    void OnBuyAvatar(const RequestContext& r) {
        const auto index = wire::ReadInt(r.data, "index");
        // A missing index and one outside 0 to 23 both end up without a price, so past the next
        // check `*index` is set and fits an int.
        const auto price = index ? AvatarPrice(*index) : std::nullopt;
        if (!price) return lobby_.Send(r.connection, wire::Error(r.en, "There is no such avatar."));
        // `chips` says only whether the client means to buy (the price) or to select an owned one (0).
        const bool buying = wire::ReadInt(r.data, "chips").value_or(0) != 0;
        const int avatar = static_cast<int>(*index);
        Run(r.connection, [account = r.account_id, avatar, price = *price, buying](Store& store) {
            const std::string picture = std::to_string(avatar);
            // Read on the store's thread, at the time of the purchase: when the same purchase
            // arrives twice, the unit that runs after a successful one finds the avatar owned and
            // refuses without a charge.
            const bool owned = store.WithDb([&](sql::Db& db) { return OwnsAvatar(db, account, avatar); });
            Message d;
            d["index"] = avatar;
            d["pp"] = picture;
            if (owned) {
                if (buying) return Fail("buyAvatar", "You already own this avatar.");
                if (!store.WithDb([&](sql::Db& db) { return SetPicture(db, account, picture); })) {
                    return Fail("buyAvatar", "The avatar could not be selected. Please try again.");
                }
                d["chips"] = 0;
                // Selecting is free: with no balance and 0 spent, Run sends just the answer.
                return Outcome{wire::Success("buyAvatar", std::move(d)), {}, 0};
            }
            if (!buying) return Fail("buyAvatar", "Buy this avatar before selecting it.");
            std::int64_t balance = 0;
            std::string error;
            // The ownership row and the picture are written by the callback handed to Spend, not
            // after it, and the callback returns false if either write fails. The charge is the
            // catalogue price: index 4 costs 500, whatever nonzero amount the client named.
            const SpendResult spent = store.Spend(
                account, price, "avatar " + picture,
                [&](sql::Db& db) { return AddOwnedAvatar(db, account, avatar) && SetPicture(db, account, picture); },
                &balance, &error);
            // Too few chips is an ordinary refusal and is not logged; any other failure is.
            if (spent == SpendResult::short_of_chips) {
                return Fail("buyAvatar", "You do not have enough chips to change profile!");
            }
            if (spent != SpendResult::spent) {
                spdlog::error("profile: avatar purchase failed: {}", error);
                return Fail("buyAvatar", "The avatar could not be bought. Please try again.");
            }
            d["chips"] = price;
            return Outcome{wire::Success("buyAvatar", std::move(d)), balance, price};
        });
    }

    void OnBuyGift(const RequestContext& r) {
        const ConnectionId connection = r.connection;
        const std::int64_t account = r.account_id;
        // The shared pointer is captured by the later steps, so the table still exists when the
        // gift is finally shown there.
        const std::shared_ptr<Table> table = lobby_.TableOf(account);
        if (!table) return lobby_.Send(connection, wire::Error(r.en, "Gifts can be sent only at a table."));
        // Absent fields become values that PriceGift handles: -1 is no gift and "" no type. A `to`
        // of -1 is refused for "one", while for "all" the sender's seat takes its place.
        const std::int64_t gift = wire::ReadInt(r.data, "gift_index").value_or(-1);
        const std::int64_t to = wire::ReadInt(r.data, "to").value_or(-1);
        const std::string type = wire::ReadText(r.data, "type", 8).value_or("");
        // `chips` and `from` are the client's view; the seat and the price are the server's.
        table->Post([this, table, connection, account, gift, to, type](Table& t) {
            // The seats are read in the table's own turn, and the player may have left since
            // TableOf; PriceGift refuses a sender's seat outside 0 to 3. From here on the order is
            // fixed: later changes at the table alter neither receivers nor price.
            std::array<bool, 4> taken{};
            for (int seat = 0; seat < 4; ++seat) taken[static_cast<std::size_t>(seat)] = t.SeatTaken(seat);
            std::string why;
            const auto order = PriceGift(gift, type, t.SeatNumberOf(account), to, taken, &why);
            if (!order) return lobby_.Send(connection, wire::Error("buyGift", why));
            lobby_.store_thread().Post(
                [account, order = *order](Store& store) {
                    std::int64_t balance = 0;
                    std::string error;
                    // A gift has no rows of its own to write, hence the empty callback. Gift 2 for
                    // two receivers is one charge of 600, not two of 300.
                    const SpendResult spent = store.Spend(account, order.total, "gift " + std::to_string(order.gift),
                                                          {}, &balance, &error);
                    if (spent == SpendResult::failed) spdlog::error("profile: gift purchase failed: {}", error);
                    return std::make_pair(spent, balance);
                },
                lobby_.Executor(),
                [this, table, connection, order = *order](std::pair<SpendResult, std::int64_t> result) {
                    // Run is not used for gifts because a success must also reach the table. The
                    // two notices below keep the order Run gives them.
                    if (result.first == SpendResult::short_of_chips) {
                        return lobby_.Send(connection, wire::Error("buyGift", "You do not have enough chips for this gift."));
                    }
                    if (result.first != SpendResult::spent) {
                        return lobby_.Send(connection, wire::Error("buyGift", "The gift could not be sent. Please try again."));
                    }
                    Message notice;
                    notice["audioDepositChips"] = order.total;
                    lobby_.Send(connection, wire::Success("audioDepositChips", std::move(notice)));
                    Message uc;
                    uc["chips"] = result.second;
                    lobby_.Send(connection, wire::Success("UC", std::move(uc)));
                    Message d;
                    d["from"] = order.from;
                    d["to"] = order.to;
                    d["gift"] = order.gift;
                    d["type"] = order.all ? "all" : "one";
                    d["chips"] = order.total;
                    Message event = wire::Success("buyGift", std::move(d));
                    // The gift goes back to the table only after the payment, so an unpaid one is
                    // not shown. This event is also the success message: the payer's connection
                    // gets no separate "buyGift" answer from here.
                    table->Post([event = std::move(event)](Table& t) { t.SendToAudience(event); });
                });
        });
    }

    // `winners` picks both the query and the name of the answer, which must match the name
    // registered for that board. Each request reads the board anew, with the default of 50 rows.
    void OnBoard(const RequestContext& r, bool winners) {
        Run(r.connection, [winners](Store& store) {
            Message board = store.WithDb([&](sql::Db& db) { return winners ? TopWinners(db) : TopEarners(db); });
            return Outcome{wire::Success(winners ? "leaderBoardWinRatio" : "leaderBoard", std::move(board)), {}, 0};
        });
    }

    // Held by reference: the lobby must outlive the module and its pending callbacks.
    Lobby& lobby_;
};

}  // namespace

std::unique_ptr<Module> MakeProfileModule(Lobby& lobby) { return std::make_unique<ProfileModule>(lobby); }

}  // namespace server::profile
