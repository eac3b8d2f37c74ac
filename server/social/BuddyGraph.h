// The buddy graph in SQLite: pending requests, buddies (stored both ways) and blocks.
//
// Every call runs on the store's thread inside Store::WithDb and is one short transaction. Nothing throws;
// a refused change returns the reason as a code the module turns into the player's message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store/Sql.h"

namespace server::social {

bool CreateBuddySchema(sql::Db& db, std::string* error);

// What the lists show of another player.
struct BuddyRow {
    std::int64_t account_id = 0;   // internal; never sent
    std::string public_id;
    std::string name;
    std::string picture;
    std::int64_t chips = 0;
    std::string request_id;        // the pending request's id: requests list only
};

enum class GraphResult {
    done,
    no_such_player,
    self,                // the request names the caller
    already_buddies,
    already_requested,   // a request between the two is pending already (either way)
    blocked_by_them,     // the other player has blocked the caller
    blocked_by_you,      // the caller has blocked the other player
    not_buddies,
    not_blocked,
    no_such_request,     // unknown, answered already, or addressed to someone else
    failed,              // the database said no
};

struct Sent {
    GraphResult result = GraphResult::failed;
    std::string request_id;        // when done
    std::int64_t to_account = 0;   // when done
};

std::optional<std::int64_t> AccountOf(sql::Db& db, const std::string& public_id);

Sent SendRequest(sql::Db& db, std::int64_t from, const std::string& to_public_id);
// Accepts (both become buddies) or declines the request `request_id` addressed to `to`. `requester`, when
// not empty, must be the public id of the request's sender. `*from` receives the sender.
GraphResult AnswerRequest(sql::Db& db, std::int64_t to, const std::string& request_id, const std::string& requester,
                          bool accept, std::int64_t* from);
GraphResult RemoveBuddy(sql::Db& db, std::int64_t account, const std::string& buddy_public_id);
// Blocking also ends a friendship and drops the requests between the two.
GraphResult Block(sql::Db& db, std::int64_t account, const std::string& public_id, std::int64_t* blocked);
GraphResult Unblock(sql::Db& db, std::int64_t account, const std::string& public_id, std::int64_t* unblocked);

std::vector<BuddyRow> Buddies(sql::Db& db, std::int64_t account);    // by name
std::vector<BuddyRow> Blocked(sql::Db& db, std::int64_t account);    // by name
std::vector<BuddyRow> Requests(sql::Db& db, std::int64_t account);   // pending requests to the account, oldest first
// Every block as (blocker, blocked): the module keeps them in memory for the lobby strand.
std::vector<std::pair<std::int64_t, std::int64_t>> AllBlocks(sql::Db& db);

}  // namespace server::social
