/*
 * Keeps friendships, pending requests and blocks in three SQLite tables and answers questions
 * about them. Callers name other players by public id; AccountOf turns that into the internal
 * account id before a rule is checked or a row is written. A request travels from SendRequest,
 * which stores it and returns its row number as text, to AnswerRequest, which takes that text
 * back, deletes the row and, on yes, writes the friendship. Changes of several rows run in one
 * transaction, so no friendship is left half made or half removed.
 */
#include "server/social/BuddyGraph.h"

#include <ctime>


#include "server/store/Sql.h"

namespace server::social {
namespace {

// UNIQUE stops a second request in the same direction only; the reverse direction is checked in
// SendRequest. Its index starts with from_account, so looking up requests by receiver needs the
// separate index on to_account.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS buddy_requests(
  id INTEGER PRIMARY KEY,
  from_account INTEGER NOT NULL REFERENCES accounts(id),
  to_account INTEGER NOT NULL REFERENCES accounts(id),
  created INTEGER NOT NULL,
  UNIQUE(from_account, to_account));
CREATE INDEX IF NOT EXISTS buddy_requests_to ON buddy_requests(to_account);
CREATE TABLE IF NOT EXISTS buddies(
  account INTEGER NOT NULL REFERENCES accounts(id),
  buddy INTEGER NOT NULL REFERENCES accounts(id),
  since INTEGER NOT NULL,
  PRIMARY KEY(account, buddy));
CREATE TABLE IF NOT EXISTS blocks(
  account INTEGER NOT NULL REFERENCES accounts(id),
  blocked INTEGER NOT NULL REFERENCES accounts(id),
  since INTEGER NOT NULL,
  PRIMARY KEY(account, blocked));
)sql";

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// True when the query yields at least one row. `a` is bound to ?1 and `b` to ?2, so their order
// decides the direction that is asked about.
bool Exists(sql::Db& db, const char* sql, std::int64_t a, std::int64_t b) {
    sql::Statement s(db, sql);
    s.Bind(1, a).Bind(2, b);
    return s.Row();
}

// One direction is enough: AnswerRequest writes both rows and Unlink deletes both.
bool AreBuddies(sql::Db& db, std::int64_t a, std::int64_t b) {
    return Exists(db, "SELECT 1 FROM buddies WHERE account = ?1 AND buddy = ?2", a, b);
}

// Works one way only. To learn whether either blocks the other, ask twice with the ids swapped, as
// SendRequest does.
bool HasBlocked(sql::Db& db, std::int64_t blocker, std::int64_t other) {
    return Exists(db, "SELECT 1 FROM blocks WHERE account = ?1 AND blocked = ?2", blocker, other);
}

bool Run(sql::Db& db, const char* sql, std::int64_t a, std::int64_t b) {
    sql::Statement s(db, sql);
    s.Bind(1, a).Bind(2, b);
    return s.Run();
}

// Both directions of the friendship and every request between the two.
bool Unlink(sql::Db& db, std::int64_t a, std::int64_t b) {
    // The second deletion is skipped when the first fails. Both callers hold a transaction and
    // return without committing in that case.
    return Run(db, "DELETE FROM buddies WHERE (account = ?1 AND buddy = ?2) OR (account = ?2 AND buddy = ?1)", a, b) &&
           Run(db,
               "DELETE FROM buddy_requests WHERE (from_account = ?1 AND to_account = ?2) OR "
               "(from_account = ?2 AND to_account = ?1)",
               a, b);
}

// The queries must select id, public_id, name, picture and chips in this order, since columns are
// read by position. With `with_request` a sixth column holds the request's id; without it
// request_id stays empty.
std::vector<BuddyRow> Rows(sql::Db& db, const char* sql, std::int64_t account, bool with_request) {
    std::vector<BuddyRow> rows;
    sql::Statement s(db, sql);
    s.Bind(1, account);
    while (s.Row()) {
        BuddyRow row;
        row.account_id = s.Int(0);
        row.public_id = s.Text(1);
        row.name = s.Text(2);
        row.picture = s.Text(3);
        row.chips = s.Int(4);
        if (with_request) row.request_id = std::to_string(s.Int(5));
        rows.push_back(std::move(row));
    }
    return rows;
}

// A request id is the row's number as decimal text; anything else names no request.
std::optional<std::int64_t> RequestNumber(const std::string& text) {
    // Eighteen digits at most: 999999999999999999 still fits in 64 signed bits, so the loop below
    // cannot overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        // Signs and spaces are refused too. "42" goes 0, 4, 42; leading zeros are accepted, so
        // "007" names request 7.
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

Sent Refused(GraphResult result) {
    Sent sent;
    sent.result = result;
    return sent;
}

}  // namespace

bool CreateBuddySchema(sql::Db& db, std::string* error) { return sql::ExecSchema(db, kSchema, error); }

// An unknown or empty public id gives nullopt, which the callers report as no_such_player.
std::optional<std::int64_t> AccountOf(sql::Db& db, const std::string& public_id) {
    if (public_id.empty()) return std::nullopt;
    sql::Statement s(db, "SELECT id FROM accounts WHERE public_id = ?1");
    s.Bind(1, public_id);
    if (!s.Row()) return std::nullopt;
    return s.Int(0);
}

// The first rule that applies decides the answer, so the order matters: when both players have
// blocked each other, the sender is told blocked_by_them.
Sent SendRequest(sql::Db& db, std::int64_t from, const std::string& to_public_id) {
    const auto to = AccountOf(db, to_public_id);
    if (!to) return Refused(GraphResult::no_such_player);
    if (*to == from) return Refused(GraphResult::self);
    if (HasBlocked(db, *to, from)) return Refused(GraphResult::blocked_by_them);
    if (HasBlocked(db, from, *to)) return Refused(GraphResult::blocked_by_you);
    if (AreBuddies(db, from, *to)) return Refused(GraphResult::already_buddies);
    // A request waiting the other way also counts: the caller should answer that one instead of
    // sending a mirror image of it.
    if (Exists(db,
               "SELECT 1 FROM buddy_requests WHERE (from_account = ?1 AND to_account = ?2) OR "
               "(from_account = ?2 AND to_account = ?1)",
               from, *to)) {
        return Refused(GraphResult::already_requested);
    }
    sql::Statement insert(db, "INSERT INTO buddy_requests(from_account, to_account, created) VALUES (?1, ?2, ?3)");
    insert.Bind(1, from).Bind(2, *to).Bind(3, Now());
    if (!insert.Run()) return Refused(GraphResult::failed);
    return {GraphResult::done, std::to_string(insert.LastInsertId()), *to};
}

GraphResult AnswerRequest(sql::Db& db, std::int64_t to, const std::string& request_id, const std::string& requester,
                          bool accept, std::int64_t* from) {
    const auto number = RequestNumber(request_id);
    if (!number) return GraphResult::no_such_request;
    // Matching to_account as well keeps a player from answering a request addressed to someone
    // else; such a request looks the same as an unknown one.
    sql::Statement find(db,
                        "SELECT r.from_account, a.public_id FROM buddy_requests r JOIN accounts a ON a.id = r.from_account "
                        "WHERE r.id = ?1 AND r.to_account = ?2");
    find.Bind(1, *number).Bind(2, to);
    if (!find.Row()) return GraphResult::no_such_request;
    const std::int64_t sender = find.Int(0);
    if (!requester.empty() && requester != find.Text(1)) return GraphResult::no_such_request;
    // Set before the transaction starts, so the caller can receive the sender even when the result
    // is `failed`.
    if (from) *from = sender;
    // The deletion and the new buddy rows belong together. Each early return below leaves without
    // Commit.
    sql::Transaction tx(db);
    if (!tx.begun()) return GraphResult::failed;
    sql::Statement drop(db, "DELETE FROM buddy_requests WHERE id = ?1");
    drop.Bind(1, *number);
    if (!drop.Run()) return GraphResult::failed;
    // Declining does no more than drop the request, so the sender may ask again later.
    if (accept) {
        const std::int64_t now = Now();
        // Two rows with the same time: when account 7 accepts account 3, (7, 3) and (3, 7) are
        // inserted. A row that exists already keeps its older `since`.
        for (const auto& [a, b] : {std::pair{to, sender}, std::pair{sender, to}}) {
            sql::Statement link(db, "INSERT INTO buddies(account, buddy, since) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
            link.Bind(1, a).Bind(2, b).Bind(3, now);
            if (!link.Run()) return GraphResult::failed;
        }
        // A request the other way is answered by this one too.
        if (!Run(db, "DELETE FROM buddy_requests WHERE from_account = ?1 AND to_account = ?2", to, sender)) {
            return GraphResult::failed;
        }
    }
    return tx.Commit() ? GraphResult::done : GraphResult::failed;
}

GraphResult RemoveBuddy(sql::Db& db, std::int64_t account, const std::string& buddy_public_id) {
    const auto buddy = AccountOf(db, buddy_public_id);
    if (!buddy) return GraphResult::no_such_player;
    if (!AreBuddies(db, account, *buddy)) return GraphResult::not_buddies;
    sql::Transaction tx(db);
    if (!tx.begun() || !Unlink(db, account, *buddy)) return GraphResult::failed;
    return tx.Commit() ? GraphResult::done : GraphResult::failed;
}

// Blocking someone twice ends in `done` again, and the row keeps the time of the first block.
GraphResult Block(sql::Db& db, std::int64_t account, const std::string& public_id, std::int64_t* blocked) {
    const auto other = AccountOf(db, public_id);
    if (!other) return GraphResult::no_such_player;
    if (*other == account) return GraphResult::self;
    if (blocked) *blocked = *other;
    sql::Transaction tx(db);
    // The friendship goes in the same transaction that adds the block, so a commit never leaves
    // the two as buddies with a new block between them.
    if (!tx.begun() || !Unlink(db, account, *other)) return GraphResult::failed;
    sql::Statement insert(db, "INSERT INTO blocks(account, blocked, since) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING");
    insert.Bind(1, account).Bind(2, *other).Bind(3, Now());
    if (!insert.Run()) return GraphResult::failed;
    return tx.Commit() ? GraphResult::done : GraphResult::failed;
}

// Removes the block only; the friendship and requests that Block deleted do not come back.
GraphResult Unblock(sql::Db& db, std::int64_t account, const std::string& public_id, std::int64_t* unblocked) {
    const auto other = AccountOf(db, public_id);
    if (!other) return GraphResult::no_such_player;
    if (!HasBlocked(db, account, *other)) return GraphResult::not_blocked;
    if (unblocked) *unblocked = *other;
    return Run(db, "DELETE FROM blocks WHERE account = ?1 AND blocked = ?2", account, *other) ? GraphResult::done
                                                                                              : GraphResult::failed;
}

// The id as second sort key gives players of equal name a fixed order.
std::vector<BuddyRow> Buddies(sql::Db& db, std::int64_t account) {
    return Rows(db,
                "SELECT a.id, a.public_id, a.name, a.picture, a.chips FROM buddies b JOIN accounts a ON a.id = b.buddy "
                "WHERE b.account = ?1 ORDER BY a.name, a.id",
                account, false);
}

std::vector<BuddyRow> Blocked(sql::Db& db, std::int64_t account) {
    return Rows(db,
                "SELECT a.id, a.public_id, a.name, a.picture, a.chips FROM blocks b JOIN accounts a ON a.id = b.blocked "
                "WHERE b.account = ?1 ORDER BY a.name, a.id",
                account, false);
}

// Selects r.id as the sixth column, which Rows turns into the request id that AnswerRequest
// expects.
std::vector<BuddyRow> Requests(sql::Db& db, std::int64_t account) {
    return Rows(db,
                "SELECT a.id, a.public_id, a.name, a.picture, a.chips, r.id FROM buddy_requests r "
                "JOIN accounts a ON a.id = r.from_account WHERE r.to_account = ?1 ORDER BY r.id",
                account, true);
}

std::vector<std::pair<std::int64_t, std::int64_t>> AllBlocks(sql::Db& db) {
    std::vector<std::pair<std::int64_t, std::int64_t>> all;
    sql::Statement s(db, "SELECT account, blocked FROM blocks");
    while (s.Row()) all.emplace_back(s.Int(0), s.Int(1));
    return all;
}

}  // namespace server::social
