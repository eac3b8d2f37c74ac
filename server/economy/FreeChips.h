// Free chips for a rewarded video.
//
// The server cannot see the ad network: the client's word that a video was watched is all it gets. So
// the payment is bounded: at most video_daily_limit videos of video_bonus chips per account per UTC day
// (a clock moved back does not open a new day). A real deployment verifies the ad network's
// server-side reward callback before paying and keeps this limit as a second line.
#pragma once

#include <cstdint>

#include "server/economy/CollectTimer.h"

namespace server::economy {

struct VideoResult {
    bool paid = false;
    std::int64_t amount = 0;
    std::string refusal;
    std::int64_t balance = 0;
    int left_today = 0;   // videos still paid today
};

VideoResult PayRewardedVideo(sql::Db& db, std::int64_t account_id, std::int64_t now, const EconomySettings& settings);

}  // namespace server::economy
