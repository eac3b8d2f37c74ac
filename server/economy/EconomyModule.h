// The chips economy on the server: the daily wheel's grant at login, the timed collect, free chips for
// rewarded videos, the winner ticker, the prize shop and withdrawals. Requests: "collectBonus",
// "winnerNotificationList", "shopList", "buyShopItem", "withdrawChips"; events: "winnerNotification",
// "UC". docs/server-protocol.md has the fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "server/game/Module.h"

namespace server::economy {

struct EconomyClock {
    std::function<std::int64_t()> now;          // Unix seconds (UTC); any thread
    std::function<int(int)> pick_sector;        // the daily wheel's sector, 0..n-1; any thread
    static EconomyClock System();               // the system clock and a cryptographic random sector
};

std::unique_ptr<Module> MakeEconomyModule(Lobby& lobby, EconomyClock clock = EconomyClock::System());

}  // namespace server::economy
