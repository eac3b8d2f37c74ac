#pragma once
// The server configuration delivered by the server-choice request (GS::_config).

#include <optional>
#include <string>
#include <vector>

#include "client/core/JSONObject.h"

namespace client {

struct Config {
    // Field                                 JSON key (type), default when missing; what reads it
    int IA = 0;                              // "IA" (int), 0; non-zero: interstitials try the second ad network first
    int RA = 0;                              // "RA" (int), 0; non-zero: rewarded videos try the second ad network first
    std::string gameRulelink;                // "gameRulelink" (string), ""; when not empty it replaces GS::ruleLink
    double AV = 0;                           // "av" (number), 0; newest application version for this platform
    std::string avText = "0";                // "av" as written (a number, or a text such as "1.10"); the forced-update check compares it per component
    double IV = 0;                           // "iv" (number), 0; the other mobile platform's; unused
    bool avfd = false;                       // "avfd" (bool), false; force the update when AV is newer than the app
    bool ivfd = false;                       // "ivfd" (bool), false; the other platform's; unused
    int WNRT = 0;                            // "WNRT" (int), 0; winner screen wait in seconds
    int STT = 0;                             // "STT" (int), 0; seat turn time in seconds
    std::string BACKGROUND_IMG;              // "BACKGROUND_IMG" (string), ""; dashboard background address; "" keeps the built-in one
    int FRONTEND_LOG = 0;                    // "FRONTEND_LOG" (int), 0; exactly 1 shows the in-game log viewer
    std::string MORE_GAME_URL;               // "MORE_GAME_URL" (string), ""; more-games service address; "" sends no request
    std::vector<int> MAGIC_BONUS;            // "MAGIC_BONUS" (array of bare integers), empty; its presence enables MAGIC_TIME
    std::vector<int> MAGIC_TIME;             // "MAGIC_TIME" (array of bare integers), empty; collect-timer intervals in seconds; read only with MAGIC_BONUS
    std::optional<std::vector<int>> PRIVATE_WAGER;   // "PRIVATE_WAGER" (array of integers, bare or in double quotes); nullopt: keep GS::_BetValues
    std::vector<long long> prize;            // "DAILY_BONUS" (array of integers, bare or in double quotes; an element that does not parse is 0), empty

    bool ShowsLogViewer() const { return FRONTEND_LOG == 1; }

    // The configuration from the server-choice answer, keys read in the order above. nullopt, with one
    // log line naming the key and the element, when obj is not an object, an array key holds something
    // other than an array, or an element of MAGIC_BONUS, MAGIC_TIME (when read) or PRIVATE_WAGER is not
    // an integer of the accepted form (out of the 32-bit range included). Applying the record to the
    // global state (rules link, private wagers) is GS::ApplyConfig; the ad manager reads IA and RA.
    static std::optional<Config> FromJson(const JSONObject& obj);
};

}  // namespace client
