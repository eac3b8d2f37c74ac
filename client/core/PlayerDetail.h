#pragma once
// One player's identity and chips: the local player (GS::_myDetail) and every seated player.

#include <optional>
#include <string>

#include "client/core/JSONObject.h"

namespace client {

struct PlayerDetail {
    std::string _id;                 // the server's user id                           (JSON "_id", default "")
    int si = 0;                      // seat index 0..3 at the table                    (JSON "si", default 0)
    std::string username;            // display name                                    (JSON "name", default "lumenbay")
    std::string profilePicUrl;       // picture reference: avatar number, path or web address (JSON "pp", default "")
    long long chips = 0;             // chip balance                                    (JSON "chips", default 0)
    bool isRobo = false;             // the seat is played by the computer              (JSON "isRobot", default false)
    std::string email;               // only the local player's record; filled by the login answer, never read here
    std::string fb_id;               // only the local player's record; filled by the login answer, never read here

    static constexpr const char* kDefaultName = "lumenbay";   // the name of a player object without "name"

    // The record from a JSON player object. nullopt (with a log line) when obj is not a JSON object.
    static std::optional<PlayerDetail> FromJson(const JSONObject& obj);
};

}  // namespace client
