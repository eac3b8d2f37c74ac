// Signed identity tokens of the social network stand-in.
//
// A real deployment verifies the social network's own ID token (signature, audience and expiry, against
// the provider's published keys) before it trusts a social id. The local stand-in provider signs instead:
//
//   token = "v1." + <expiry, unix seconds> + "." + hex(HMAC-SHA256(key, social_id + "\n" + expiry))
//
// with a key that the server and whoever issues tokens for local play share (the game setting
// "social_token_key"). The server accepts a social login only with a token that names the same social id,
// has not expired and carries the right signature.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace server {

struct GameSettings;

enum class SocialTokenError { missing, malformed, bad_signature, expired };

// The sentence a refused login shows the player.
std::string_view SocialTokenErrorText(SocialTokenError error);

// A token for `social_id` that expires at `expires` (unix seconds).
std::string SignSocialToken(std::string_view key, std::string_view social_id, std::int64_t expires);

// nullopt when `token` is good for `social_id` at `now` (unix seconds).
std::optional<SocialTokenError> VerifySocialToken(std::string_view key, std::string_view social_id,
                                                  std::string_view token, std::int64_t now);

// The login's check: the request `data`'s "fbToken" for `social_id`, at the wall clock's time. nullopt lets
// the login go on; otherwise the refusal's sentence. With allow_unverified_social set a login without a
// good token goes on with a warning in the log.
std::optional<std::string> CheckSocialLogin(const GameSettings& settings, std::string_view social_id,
                                            const nlohmann::json& data);

}  // namespace server
