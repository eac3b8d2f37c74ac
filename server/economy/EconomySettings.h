// The chips economy's settings: the daily wheel, the collect cycle, rewarded videos, the prize shop,
// withdrawals, the winner ticker and the promoted games.
//
// They live in the "economy" object of the settings file's "game" section. The wheel's amounts and the
// collect cycle are the client configuration's DAILY_BONUS, MAGIC_TIME and MAGIC_BONUS: the server
// program copies them in (PrepareEconomy), so that what the client prints on its wheel and counts down
// is what the server pays. Every amount the economy pays or charges comes from here, never from a
// request. docs/server-protocol.md lists the keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace server::economy {

struct ShopProduct {
    std::string id;                      // "id": the order's `shop_id`
    std::string description;             // "description"
    std::int64_t chip_price = 0;         // "chip_price": chips charged for the product
    std::int64_t rdp_price = 0;          // "rdp_price": shown only; this server takes no RDP payments
    std::vector<std::string> images;     // "images": picture references (/images/... on this server)
    std::vector<std::string> sizes;      // "sizes": empty: the product has one size
    std::vector<std::string> colors;     // "colors": HTML colour texts; empty: one colour
};

struct WithdrawalOption {
    std::int64_t id = 0;                 // "id"
    std::int64_t chips = 0;              // "chips": charged
    std::int64_t amount = 0;             // "amount": paid out to the player, in money
};

struct PromotedGame {
    std::string name;                    // "name"
    std::string icon;                    // "icon": picture address
    std::string link;                    // "link": store page address
};

struct EconomySettings {
    std::vector<std::int64_t> daily_bonus{100, 200, 300, 500, 750, 1000, 1500, 2000, 2500, 3000, 4000, 5000};
    std::vector<std::int64_t> collect_seconds{300, 900, 3600};   // the collect cycle, seconds per interval
    std::vector<std::int64_t> collect_bonus{500, 1000, 2000};    // chips of each interval's collect
    std::int64_t video_bonus = 100;          // "video_bonus": chips per rewarded video
    int video_daily_limit = 10;              // "video_daily_limit": rewarded videos paid per account per UTC day
    int ticker_size = 20;                    // "ticker_size": winners kept for "winnerNotificationList"
    std::vector<ShopProduct> shop;           // "shop"
    std::vector<WithdrawalOption> withdrawals;   // "withdrawals"
    std::vector<PromotedGame> more_games;    // "more_games"
    std::string more_games_token = "Qh7TzR2mXc9LwB4nVy6KpE3sJd8GfA1u";   // "more_games_token": the form's `token`

    const ShopProduct* FindProduct(const std::string& id) const;
    const WithdrawalOption* FindWithdrawal(std::int64_t id) const;

    // Reads the "economy" object (missing keys keep their defaults); nullopt with a reason for a value
    // of the wrong type or out of range.
    static std::optional<EconomySettings> FromJson(const nlohmann::json& economy, std::string* error);
};

// The server program's step before start-up: writes the configuration's DAILY_BONUS, MAGIC_TIME and
// MAGIC_BONUS into `economy` as daily_bonus, collect_seconds and collect_bonus, then checks the whole
// section. false with a reason when it is refused (or the two collect lists differ in length).
bool PrepareEconomy(nlohmann::json& economy, const nlohmann::ordered_json& client_config, std::string* error);

}  // namespace server::economy
