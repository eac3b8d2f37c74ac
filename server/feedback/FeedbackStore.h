// The feedback module's own tables and queries: players' reviews and the once-only share bonus.
// Everything here runs on the store's thread, inside Store::WithDb (server/store/StoreThread.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store/Sql.h"

namespace server::feedback {

// CREATE TABLE IF NOT EXISTS for the tables below; false with SQLite's reason.
bool CreateSchema(sql::Db& db, std::string* error);

enum class ReviewOutcome { stored, too_soon, failed };

// Stores a review unless the account sent one less than `interval_ms` before `now_ms` (unix ms).
ReviewOutcome StoreReview(sql::Db& db, std::int64_t account_id, int rating, const std::string& message, std::int64_t now_ms,
                          std::int64_t interval_ms, std::string* error);

struct ShareBonus {
    bool paid = false;          // false: the account had its share bonus already
    std::int64_t amount = 0;    // chips paid now
    std::int64_t balance = 0;   // the account's chips afterwards
};

// Pays `amount` once per account: the bonus mark, the balance and the ledger row ("bonus") in one
// transaction. nullopt with a reason when the database refused.
std::optional<ShareBonus> PayShareBonus(sql::Db& db, std::int64_t account_id, std::int64_t amount, std::int64_t now_ms,
                                        std::string* error);

struct Review {
    std::int64_t id = 0;
    std::int64_t created_ms = 0;
    std::string player;        // the account's public id
    std::string name;
    int rating = 0;
    std::string message;
};

// Every review, oldest first.
std::optional<std::vector<Review>> ListReviews(sql::Db& db, std::string* error);

}  // namespace server::feedback
