// The prize shop and withdrawals: the catalogue as the client reads it, the checks of an order, and the
// charge stored with the order (or the withdrawal request) in one transaction.
//
// Delivery details are stored for the operator's `spades-server orders` and never written to a log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/economy/EconomySettings.h"

#include "server/store/Sql.h"

namespace server::economy {

struct Order {
    std::string product_id;
    std::int64_t price = 0;          // the catalogue's chip price
    std::string price_type = "chips";
    std::string size;
    std::string color;
    std::string full_name, country, address, city, state, postal_code, telephone;
};

// "shopList" data: {"shopDetails": [...], "withdrawals": [...]}.
nlohmann::ordered_json ShopListData(const EconomySettings& settings);

// Checks a "buyShopItem" request against the catalogue: every delivery field present and within its
// length, a postal code and a telephone number of a sane form, a known product, size and colour, the
// price the catalogue shows. nullopt with the player's message in `*refusal` when it does not pass.
std::optional<Order> CheckOrder(const nlohmann::json& data, const EconomySettings& settings, std::string* refusal);

struct ChargeResult {
    bool done = false;
    std::string refusal;
    std::int64_t balance = 0;
    std::int64_t id = 0;             // the stored order or withdrawal
};

ChargeResult PlaceOrder(sql::Db& db, std::int64_t account_id, const Order& order, std::int64_t now);
ChargeResult RequestWithdrawal(sql::Db& db, std::int64_t account_id, const WithdrawalOption& option, std::int64_t now);

}  // namespace server::economy
