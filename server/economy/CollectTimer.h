// The timed collect: each account's next collect time on the configured cycle (MAGIC_TIME seconds,
// MAGIC_BONUS chips per interval), kept in the database so that it survives a restart of the server,
// and told to the client at login so that its countdown agrees.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/economy/EconomySettings.h"

#include "server/store/Sql.h"

namespace server::economy {

struct CollectState {
    std::int64_t index = 0;          // the interval running now
    std::int64_t seconds_left = 0;   // until its collect pays; 0: ready
};

// The account's cycle at login: started at the first interval when it never ran. A stored time further
// away than the whole interval (the clock was moved back) is brought back to one interval from now.
std::optional<CollectState> CollectStateAt(sql::Db& db, std::int64_t account_id, std::int64_t now,
                                           const EconomySettings& settings, std::string* error);

struct CollectResult {
    bool paid = false;
    std::int64_t amount = 0;         // chips credited
    std::string refusal;             // why nothing was paid
    std::int64_t balance = 0;        // after the collect
    CollectState next;               // the cycle from now on
};

// Pays the current interval's collect_bonus when its time has come, and starts the next interval;
// an early collect is refused with the time left and pays nothing.
CollectResult Collect(sql::Db& db, std::int64_t account_id, std::int64_t now, const EconomySettings& settings);

// "04:05" or "01:00:00": the time left as the client shows it.
std::string FormatLeft(std::int64_t seconds);

}  // namespace server::economy
