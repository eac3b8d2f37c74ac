// Accounts, session tokens and the chips ledger, in one SQLite database (WAL mode, synchronous=FULL:
// a transaction that has committed survives a power cut) or in a PostgreSQL database that several
// server nodes share (serializable transactions; see Sql.h and docs/architecture.md, "The store").
//
// Every chip movement is a ledger row written in the same transaction as the balance or pot it changes,
// so that at any moment: sum of balances + open pots = grants - sinks (see Summary()). A pot holds the
// boots of one game at one table until it is settled (paid out and closed) or, after a server stop,
// refunded by RefundOpenPots().
//
// Thread-safe: one connection behind a (recursive) mutex; every call is one short transaction, or a
// savepoint inside the store thread's group commit (StoreThread.h). No call throws. The server calls it
// only from the store's thread; tests and tools may call it directly.
// Session tokens are random (256 bits), handed out once and stored only as their SHA-256 hash. Device
// ids and social ids are stored only as their SHA-256 hash too (ExternalIdHash); a database written
// before that is converted in place when it is opened. The SQLite file is readable by its owner only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "server/store/Sql.h"

namespace server {

enum class LoginKind { guest, fb, gmail };
std::string_view LoginKindName(LoginKind kind);   // "guest", "fb", "gmail": the login answer's `ult`

struct Profile {
    std::string name;      // empty for a guest: the store names the account "Guest<number>"
    std::string email;
    std::string picture;   // a picture reference as the client reads it (avatar number, path or address)
};

struct Account {
    std::int64_t id = 0;         // internal; never sent
    std::string public_id;       // the `_id` players see: 24 hex digits
    LoginKind kind = LoginKind::guest;
    std::string external_id;     // the hash of the device id, social id or Google id (ExternalIdHash)
    std::string name;
    std::string email;
    std::string picture;
    std::int64_t chips = 0;
};

struct LoginResult {
    Account account;
    std::string token;      // the new session token; the previous one of this account stops working
    bool created = false;   // a new account, granted the starting chips
};

enum class GrantKind { grant, bonus, purchase };   // chips entering the game from outside

enum class BootResult { collected, short_of_chips, failed };

struct PotShare {
    std::int64_t account_id = 0;   // 0: the house takes this share (a computer player's seat)
    std::int64_t amount = 0;
};

// One human seat's outcome in a finished game, written with the game's payout (see SetOutcomeWriter).
struct SeatOutcome {
    std::int64_t account_id = 0;
    bool partners = true;   // a partner game; false for solo play
    bool won = false;
};

// Writes seat outcomes (the players' statistics) on the store's connection, inside the transaction of
// the payout that ends the game. false undoes the payout too.
using OutcomeWriter = std::function<bool(sql::Db& db, const std::vector<SeatOutcome>& outcomes)>;

enum class SpendResult { spent, short_of_chips, failed };

struct LedgerSummary {
    std::int64_t balances = 0;    // sum of all account balances
    std::int64_t open_pots = 0;   // chips in pots not yet settled
    std::int64_t grants = 0;      // chips that entered: grants, bonuses, purchases, house stakes
    std::int64_t sinks = 0;       // chips that left: house takes, refunded house stakes, shop orders, withdrawals, chips spent
};

// How an account id is kept: SHA-256 in hex, so that the database never holds a device or social id.
std::string ExternalIdHash(const std::string& external_id);

struct StoreOptions {
    bool durable = true;      // SQLite: synchronous=FULL; false: NORMAL (a commit may roll back on power loss)
    int busy_timeout_ms = 100;   // SQLite's own wait for a lock held elsewhere, per attempt
    // PostgreSQL: this server node's name. Each pot records the node that opened it, and RefundOpenPots
    // refunds only the pots of this node (the others belong to nodes still running). SQLite: unused (a
    // file is one node's).
    std::string node;
};

class Store {
public:
    // `target` is a SQLite file (":memory:" for a private database in memory) or a PostgreSQL URI
    // ("postgresql://user@host:port/db", see sql::IsPostgresTarget). Creates the schema and runs the
    // migrations. nullptr with `*error` set when the database cannot be opened or its schema created.
    static std::unique_ptr<Store> Open(const std::string& target, std::string* error, StoreOptions options = {});
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Finds the account of (kind, external_id) or creates it with `starting_chips`, and issues a new
    // session token. A social or Google login refreshes the stored name, e-mail and picture when given.
    // With `may_create` false an unknown id is refused: nullopt with `*creation_refused` set.
    std::optional<LoginResult> LogIn(LoginKind kind, const std::string& external_id, const Profile& profile,
                                     std::int64_t starting_chips, std::string* error, bool may_create = true,
                                     bool* creation_refused = nullptr);
    std::optional<std::int64_t> AccountForToken(const std::string& token);   // the account holding this token
    std::optional<Account> FindAccount(std::int64_t account_id);
    std::optional<Account> FindAccountByPublicId(const std::string& public_id);

    bool Grant(std::int64_t account_id, std::int64_t amount, GrantKind kind, const std::string& reason,
               std::string* error);

    std::optional<std::int64_t> OpenPot(const std::string& table_id, std::string* error);
    // Moves `amount` from the account into the pot; `*balance` receives the balance afterwards.
    BootResult CollectBoot(std::int64_t pot_id, std::int64_t account_id, std::int64_t amount,
                           const std::string& reason, std::int64_t* balance);
    // The house's stake for a computer player's seat: chips entering the pot from outside.
    bool StakeHouse(std::int64_t pot_id, std::int64_t amount, const std::string& reason, std::string* error);
    // Pays the shares out of the pot and closes it. The shares must add up to the pot exactly. With
    // `outcomes` and an outcome writer set, the writer records them in the same transaction.
    bool SettlePot(std::int64_t pot_id, const std::vector<PotShare>& shares, const std::string& reason,
                   std::string* error, const std::vector<SeatOutcome>& outcomes = {});
    // Set once by whoever keeps the players' statistics (the profile module), before games finish.
    void SetOutcomeWriter(OutcomeWriter writer);

    // Chips the player spends in the game (an avatar, a gift): taken from the balance and leaving the
    // game as a sink ('spend'). `also(db)`, when given, runs in the same transaction (the purchase's own
    // rows); false from it undoes the spending. `*balance` receives the balance afterwards.
    SpendResult Spend(std::int64_t account_id, std::int64_t amount, const std::string& reason,
                      const std::function<bool(sql::Db&)>& also, std::int64_t* balance, std::string* error);
    // The account left the pot's game while it ran: its boot stays in the pot and is not refunded to it
    // should the pot be left open (a 'forfeit' ledger row naming the boot; no chips move). False when
    // the account paid nothing into this open pot.
    bool RecordForfeit(std::int64_t pot_id, std::int64_t account_id, std::string* error);
    // Returns every open pot's boots to the accounts that paid them and still hold their seat (house
    // stakes, and boots forfeited by a leaver, leave as sinks) and closes the pots. Run once at
    // start-up: pots are open only while a game is running. On PostgreSQL only this node's pots.
    std::optional<int> RefundOpenPots(std::string* error);
    std::optional<std::int64_t> PotAmount(std::int64_t pot_id);   // nullopt: no such open pot
    // Returns one open pot's boots to the accounts that paid them ("refund"; house stakes leave as
    // "house_refund") and closes it: a game abandoned before its end. False when the pot is not open.
    bool RefundPot(std::int64_t pot_id, const std::string& reason, std::string* error);

    std::optional<LedgerSummary> Summary();
    // SQLite's own check of the file ("ok" when sound). PostgreSQL keeps no such check: "ok" when the
    // database answers and every open pot holds what was paid into it.
    std::string IntegrityCheck();

    sql::Engine engine() const;
    const std::string& node() const { return node_; }
    // True when the transaction running now has met a conflict or a lost connection and will be run
    // again (for callers that would otherwise log a failure that is about to be retried).
    bool RetryPending() {
        std::lock_guard lock(mutex_);
        return db_->retry_pending();
    }

    // Runs `fn(sql::Db&)` with the store's connection held: the way a server module runs its own
    // queries (server/store/Sql.h) on the store's thread. Returns what `fn` returns. Outside the store
    // thread's batch, a run spoiled by a conflict or a lost connection (sql::Db::retry_pending) runs
    // again, a few times; `fn` must therefore be one unit that can run more than once.
    template <class Fn>
    auto WithDb(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return Retrying([&] { return fn(*db_); });
    }
    // The connection as it is, with no retries: for the store's thread, which retries its batches itself.
    template <class Fn>
    auto WithConnection(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(*db_);
    }

private:
    Store(std::unique_ptr<sql::Db> db, std::string node);
    // Runs `body` once inside a transaction already open; outside one, again while a conflict or a lost
    // connection spoiled it (a few attempts with a short pause), so that only a unit that finally failed
    // reports failure.
    template <class Body>
    auto Retrying(Body&& body) {
        if (db_->InTransaction()) return body();
        for (int attempt = 1;; ++attempt) {
            db_->ClearRetry();
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                if (!db_->retry_pending() || attempt >= kAttempts) return;
            } else {
                auto result = body();
                if (!db_->retry_pending() || attempt >= kAttempts) return result;
            }
            PauseBeforeRetry(attempt);
        }
    }
    static void PauseBeforeRetry(int attempt);
    static constexpr int kAttempts = 16;

    std::unique_ptr<sql::Db> db_;
    std::string node_;
    std::recursive_mutex mutex_;   // recursive: a unit on the store thread calls methods inside its batch
    OutcomeWriter outcome_writer_;   // under mutex_
};

}  // namespace server
