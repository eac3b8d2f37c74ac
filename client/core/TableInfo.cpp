/*
 * Turns a JSON table object into a table record. The two conditions that reject it, a value that
 * is not an object and an unknown variant, are tested before any field is filled, so a caller gets
 * a whole record or none.
 */
#include "client/core/TableInfo.h"

#include <spdlog/spdlog.h>

#include "client/core/GSHelpers.h"

namespace client {

std::optional<TableInfo> TableInfo::FromJson(const JSONObject& data) {
    if (!data.is_object()) {
        spdlog::warn("[record] table record is JSON of type {}, not an object: the table event is abandoned", data.type_name());
        return std::nullopt;
    }
    // A missing gameType becomes "normal" and passes; only a name that is present but unknown is
    // rejected.
    const std::string gameType = GSHelpers::checkSTRINGParseAndGetValue(data, "gameType", "normal");
    const std::optional<Varient> varient = VarientFromName(gameType);
    if (!varient) {
        spdlog::warn("[record] table record has an unknown gameType \"{}\": the table event is abandoned", gameType);
        return std::nullopt;
    }
    // isQuick is not set below, so a new record starts with it false.
    TableInfo table;
    table._id = GSHelpers::checkSTRINGParseAndGetValue(data, "_id", "");
    table.boot_amount = GSHelpers::checkLONGParseAndGetValue(data, "tblBootedAmount", 10);
    table.joker_deuces = GSHelpers::checkBOOLParseAndGetValue(data, "joker_deuces", false);
    table.spades_deuce = GSHelpers::checkBOOLParseAndGetValue(data, "spades_deuce", false);
    table.round = GSHelpers::checkINTParseAndGetValue(data, "round", 1);
    table.totalRound = GSHelpers::checkINTParseAndGetValue(data, "totalRound", 1);
    // A missing key has already become 1 by now, so it is not turned into 5.
    if (table.totalRound == 0) table.totalRound = 5;
    table._varient = *varient;
    return table;
}

}  // namespace client
