/*
 * Keeps notifications in a database outbox until their account can be reached. A message is first
 * stored on the store's thread; only then does the lobby's executor look for a connection, here or
 * on another node, and start a delivery. A delivery takes all waiting messages out in one
 * transaction and sends them afterwards. If the account is not online, the rows stay until its
 * next login fetches them. Refund notices take this last way: they are queued when the module is
 * built, with no attempt to send.
 */
#include "server/push/PushModule.h"

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "server/game/Wire.h"
#include "server/store/Sql.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"

namespace server {

namespace {

using sql::Statement;

// In push_outbox, delivered is 0 while a message waits and later holds the time it was taken.
// push_invitations keeps one row per pair of invited account and inviter, pointing to that pair's
// latest message. The partial index on ledger lets the refund search avoid reading entries of
// other kinds.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS push_outbox(
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  payload TEXT NOT NULL,
  created INTEGER NOT NULL,
  delivered INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS push_outbox_account ON push_outbox(account_id, delivered);
CREATE TABLE IF NOT EXISTS push_invitations(
  account_id INTEGER NOT NULL,
  from_account INTEGER NOT NULL,
  outbox_id INTEGER NOT NULL,
  PRIMARY KEY(account_id, from_account));
CREATE TABLE IF NOT EXISTS push_marks(
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS push_refunds_noticed(
  ledger_id INTEGER NOT NULL PRIMARY KEY);
CREATE INDEX IF NOT EXISTS ledger_refund_rows ON ledger(id) WHERE kind = 'refund';
)sql";

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool Insert(sql::Db& db, std::int64_t account_id, const std::string& payload) {
    Statement st(db, "INSERT INTO push_outbox(account_id, payload, created) VALUES(?,?,?)");
    st.Bind(1, account_id).Bind(2, payload).Bind(3, Now());
    return st.Run();
}

std::string ChipsText(std::int64_t chips) {
    std::string digits = std::to_string(chips);
    // Works from the right, so an inserted comma does not shift the places still to come. For
    // 1234567 i is 4, then 1, giving 1,234,567; for 500 it starts at 0 and nothing is inserted.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

// Refund rows of the ledger not yet announced, as one message per account. Each announced row is
// recorded by its id: with several nodes on one database a refund can commit after rows with higher ids,
// so a high-water mark would pass over it. Rows up to the mark of the earlier scheme ('refund_ledger')
// were announced under it.
void NoticeRefunds(sql::Db& db) {
    // The search, the messages and the marks share one transaction. Committed apart, a stop in
    // between could announce a refund twice or mark one that was never announced. Each early
    // return below leaves without a commit.
    sql::Transaction tx(db);
    if (!tx.begun()) return;
    std::int64_t announced_before = 0;
    {
        Statement mark(db, "SELECT value FROM push_marks WHERE name = 'refund_ledger'");
        if (mark.Row()) announced_before = mark.Int(0);
    }
    std::map<std::int64_t, std::int64_t> refunds;   // account -> chips
    std::vector<std::int64_t> rows;
    {
        Statement st(db, "SELECT l.id, l.account_id, l.amount FROM ledger l WHERE l.kind = 'refund' AND l.id > ?"
                         " AND l.account_id IS NOT NULL"
                         " AND NOT EXISTS (SELECT 1 FROM push_refunds_noticed n WHERE n.ledger_id = l.id)");
        st.Bind(1, announced_before);
        while (st.Row()) {
            rows.push_back(st.Int(0));
            // Two refunds of 500 and 700 for one account become a single message about 1,200
            // chips, while both ledger ids are kept in rows.
            refunds[st.Int(1)] += st.Int(2);
        }
    }
    if (rows.empty()) return;
    for (const auto& [account, chips] : refunds) {
        nlohmann::ordered_json n;
        n["type"] = "PLAY_REFUNDED";
        n["message"] = "Your game was cut off, so your entry of " + ChipsText(chips) + " chips has been returned.";
        if (!Insert(db, account, n.dump())) return;
    }
    // Marks go by ledger row and not by account, so a later refund to the same account is still
    // announced.
    for (const std::int64_t row : rows) {
        Statement noticed(db, "INSERT INTO push_refunds_noticed(ledger_id) VALUES(?) ON CONFLICT DO NOTHING");
        noticed.Bind(1, row);
        if (!noticed.Run()) return;
    }
    if (!tx.Commit()) return;
    spdlog::info("push: refund notices queued for {} account(s)", refunds.size());
}

// Takes the account's undelivered messages out of the outbox.
std::vector<std::string> TakePending(sql::Db& db, std::int64_t account_id) {
    std::vector<std::string> payloads;
    // Reading and marking happen in one transaction, so a message is not handed out to two
    // deliveries.
    sql::Transaction tx(db);
    if (!tx.begun()) return payloads;
    std::vector<std::int64_t> ids;
    {
        Statement st(db, "SELECT id, payload FROM push_outbox WHERE account_id = ? AND delivered = 0 ORDER BY id");
        st.Bind(1, account_id);
        while (st.Row()) {
            ids.push_back(st.Int(0));
            payloads.push_back(st.Text(1));
        }
    }
    // Marks exactly the ids that were read. An update by account could also mark a message that
    // nobody has fetched.
    for (const std::int64_t id : ids) {
        Statement done(db, "UPDATE push_outbox SET delivered = ? WHERE id = ?");
        done.Bind(1, Now()).Bind(2, id);
        // The payloads are dropped on failure, here and at the commit: their rows still count as
        // waiting, and sending them now would repeat them at the next delivery.
        if (!done.Run()) return {};
    }
    if (!tx.Commit()) return {};
    return payloads;
}

// Delivers what waits for the account on `connection`.
void Deliver(Lobby& lobby, std::int64_t account_id, ConnectionId connection) {
    // The first function runs on the store's thread and touches only the database; the second runs
    // on the lobby's executor, where the connection is used. The lobby is held by reference and
    // must outlive both.
    lobby.store_thread().Post(
        [account_id](Store& store) { return store.WithDb([&](sql::Db& db) { return TakePending(db, account_id); }); },
        lobby.Executor(), [&lobby, connection](std::vector<std::string> payloads) {
            for (std::string& payload : payloads) {
                wire::Message data;
                data["notificationData"] = std::move(payload);
                lobby.Send(connection, wire::Success("push", std::move(data)));
            }
        });
}

constexpr const char* kDeliverTopic = "push.deliver";

// Delivers what waits for the account where it is connected: here, or on the node holding its session
// (the outbox is in the shared store, so that node takes the messages out itself).
void DeliverAnywhere(Lobby& lobby, std::int64_t account_id) {
    // A local connection is preferred. With no session anywhere nothing is sent, and the message
    // waits in the outbox for OnLogin.
    if (const auto online = lobby.ConnectionOf(account_id)) return Deliver(lobby, account_id, *online);
    if (lobby.cluster().OnlineElsewhere(account_id)) lobby.cluster().Publish(kDeliverTopic, {{"account", account_id}});
}

}  // namespace

PushModule::PushModule(Lobby& lobby) : lobby_(lobby) {
    lobby_.cluster().Subscribe(kDeliverTopic, [this](const nlohmann::json& body, const std::string& from) {
        const auto account_id = wire::ReadInt(body, "account");
        if (!account_id) return spdlog::warn("push: dropped a delivery from node {} without an account", from);
        // The account may have left this node since the message was published. Nothing is taken
        // from the outbox then, so nothing is lost.
        if (const auto online = lobby_.ConnectionOf(*account_id)) Deliver(lobby_, *account_id, *online);
    });
    lobby_.store_thread().Post([](Store& store) {
        store.WithDb([](sql::Db& db) {
            std::string error;
            if (!sql::ExecSchema(db, kSchema, &error)) {
                spdlog::error("push: cannot create its tables: {}", error);
                return;
            }
            // Runs only after the schema succeeded, since it needs the mark tables. This is its
            // one call, so refunds made later are announced when a module is next built.
            NoticeRefunds(db);
        });
    });
}

void PushModule::Register(Router&) {}

void PushModule::OnLogin(std::int64_t account_id, ConnectionId id) { Deliver(lobby_, account_id, id); }

std::unique_ptr<Module> MakePushModule(Lobby& lobby) { return std::make_unique<PushModule>(lobby); }

void QueuePush(Lobby& lobby, std::int64_t account_id, nlohmann::ordered_json notification) {
    // With the replace handler, text that is not valid UTF-8 gets a substitute character. The
    // default handler would throw, and the notification would not be queued.
    std::string payload = notification.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    lobby.store_thread().Post(
        [account_id, payload = std::move(payload)](Store& store) {
            return store.WithDb([&](sql::Db& db) { return Insert(db, account_id, payload); });
        },
        lobby.Executor(), [&lobby, account_id](bool stored) {
            if (!stored) {
                spdlog::error("push: a message for account {} could not be stored", account_id);
                return;
            }
            // Delivery starts only once the row is stored, because it reads the outbox and not the
            // payload held here.
            DeliverAnywhere(lobby, account_id);
        });
}

namespace {

// Stores the invitation unless one from the same inviter still waits for the account; a waiting one is
// brought up to date with the newest table instead. Answers whether it was stored.
bool StoreInvitation(sql::Db& db, std::int64_t account_id, std::int64_t from_account, const std::string& payload) {
    // Covers the lookup and the write that depends on it, so the outbox row and the pair's pointer
    // change together or not at all.
    sql::Transaction tx(db);
    if (!tx.begun()) return false;
    std::int64_t waiting = 0;
    {
        // The join counts only undelivered messages. Once an invitation has been taken, the next
        // from the same inviter gets a new row and is sent again.
        Statement st(db, "SELECT o.id FROM push_invitations i JOIN push_outbox o ON o.id = i.outbox_id"
                         " WHERE i.account_id = ? AND i.from_account = ? AND o.delivered = 0");
        st.Bind(1, account_id).Bind(2, from_account);
        if (st.Row()) waiting = st.Int(0);
    }
    if (waiting != 0) {
        // The row keeps its id, so the invitation keeps its place in the order of delivery. Three
        // invitations in a row to an absent player leave one message, with the third table's
        // details.
        Statement st(db, "UPDATE push_outbox SET payload = ?, created = ? WHERE id = ?");
        st.Bind(1, payload).Bind(2, Now()).Bind(3, waiting);
        return st.Run() && tx.Commit();
    }
    Statement insert(db, "INSERT INTO push_outbox(account_id, payload, created) VALUES(?,?,?)");
    insert.Bind(1, account_id).Bind(2, payload).Bind(3, Now());
    if (!insert.Run()) return false;
    // A pair's row survives delivery, so a later invitation meets the primary key. The conflict
    // clause then points it to the new message; if it kept the old id, the lookup above would miss
    // the waiting one and store duplicates.
    Statement mark(db, "INSERT INTO push_invitations(account_id, from_account, outbox_id) VALUES(?,?,?)"
                       " ON CONFLICT(account_id, from_account) DO UPDATE SET outbox_id = excluded.outbox_id");
    mark.Bind(1, account_id).Bind(2, from_account).Bind(3, insert.LastInsertId());
    return mark.Run() && tx.Commit();
}

}  // namespace

void QueueInvitationPush(Lobby& lobby, std::int64_t account_id, std::int64_t from_account, const std::string& from_name,
                         const std::string& table_id, const std::string& private_code) {
    nlohmann::ordered_json n;
    n["type"] = "PLAY_INVITATION";
    n["message"] = from_name + " invites you to play at their table.";
    n["tableId"] = table_id;
    n["privateTableCode"] = private_code;
    std::string payload = n.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    lobby.store_thread().Post(
        [account_id, from_account, payload = std::move(payload)](Store& store) {
            return store.WithDb([&](sql::Db& db) { return StoreInvitation(db, account_id, from_account, payload); });
        },
        lobby.Executor(), [&lobby, account_id](bool stored) {
            if (!stored) {
                spdlog::error("push: an invitation for account {} could not be stored", account_id);
                return;
            }
            // Also runs after a waiting invitation was only updated, which gives that message
            // another chance to go out.
            DeliverAnywhere(lobby, account_id);
        });
}

}  // namespace server
