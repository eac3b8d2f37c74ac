#pragma once
// The table the local player sits at (GS::_tableInfo).

#include <optional>
#include <string>

#include "client/core/Enums.h"
#include "client/core/JSONObject.h"

namespace client {

struct TableInfo {
    // The defaults here are those of the record built without JSON (before the first table). FromJson
    // uses its own defaults for missing keys, noted at the end of each line.
    std::string _id;                      // table id                                              ("_id", "")
    long long boot_amount = 10;           // chips collected from each seat; the boot event overwrites it ("tblBootedAmount", 10)
    bool joker_deuces = false;            // two deuces rank as the highest spades                 ("joker_deuces", false)
    bool spades_deuce = false;            // in that variant, which deuce ranks highest            ("spades_deuce", false)
    int round = 1;                        // current round number; the deal event overwrites it   ("round", 1)
    int totalRound = 5;                   // rounds in the game                                    ("totalRound", 1; 0 means 5)
    Varient _varient = Varient::normal;   // the variant                                           ("gameType", "normal")
    bool isQuick = false;                 // the player chose a quick game of one round; never read from JSON

    // The record from a JSON table object. nullopt (with a log line naming the reason) when data is not
    // an object or its "gameType" is not exactly one of "normal", "solo", "mirror", "whiz", "suicide".
    static std::optional<TableInfo> FromJson(const JSONObject& data);
};

}  // namespace client
