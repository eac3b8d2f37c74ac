// The more-games endpoint on the server's HTTP port: POST /moregames with the URL-encoded form
// game, det, token, method; the answer body is the Base64 AES ciphertext (the payload key and vector)
// of {"error": false, "data": [{"name", "icon", "link"}, ...]} from the economy's more_games, or of
// {"error": true, "message": ...} for a wrong token or a form that does not parse.
#pragma once

#include <string>
#include <string_view>
#include <map>

#include "server/economy/EconomySettings.h"

namespace server {
class HttpRoutes;
}

namespace server::economy {

constexpr const char* kMoreGamesPath = "/moregames";

// The form's fields; nullopt for a body that is not a URL-encoded form (a bad percent escape).
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body);

// The plain answer for one request body (before encryption).
std::string MoreGamesAnswer(std::string_view body, const EconomySettings& settings);

// Adds the route; `key` and `iv` are the payload key and vector the client decrypts with.
void AddMoreGamesRoute(HttpRoutes& routes, const EconomySettings& settings, const std::string& key, const std::string& iv);

}  // namespace server::economy
