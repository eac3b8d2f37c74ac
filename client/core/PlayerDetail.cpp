/*
 * Builds a player record from a JSON object, refusing only non-objects; missing or malformed
 * fields fall back to the readers' values instead of rejecting the record.
 */
#include "client/core/PlayerDetail.h"

#include <spdlog/spdlog.h>

#include "client/core/GSHelpers.h"

namespace client {

std::optional<PlayerDetail> PlayerDetail::FromJson(const JSONObject& obj) {
    if (!obj.is_object()) {
        spdlog::warn("[record] player record is JSON of type {}, not an object: ignored", obj.type_name());
        return std::nullopt;
    }
    PlayerDetail player;
    player._id = GSHelpers::checkSTRINGParseAndGetValue(obj, "_id", "");
    player.si = GSHelpers::checkINTParseAndGetValue(obj, "si", 0);
    // The default covers only an absent key: a null name reads as the text "null".
    player.username = GSHelpers::checkSTRINGParseAndGetValue(obj, "name", kDefaultName);
    player.profilePicUrl = GSHelpers::checkSTRINGParseAndGetValue(obj, "pp", "");
    player.chips = GSHelpers::checkLONGParseAndGetValue(obj, "chips", 0);
    player.isRobo = GSHelpers::checkBOOLParseAndGetValue(obj, "isRobot", false);
    return player;
}

}  // namespace client
