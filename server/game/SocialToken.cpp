/*
 * Issues and checks tokens that bind a social id to an expiry time under a shared key.
 * SignSocialToken and VerifySocialToken both build the signature through Signature, so they hash
 * the same bytes. CheckSocialLogin takes the token from the login request, verifies it against the
 * current time and turns an error into the player's sentence, unless the settings let the login
 * pass with a warning.
 */
#include "server/game/SocialToken.h"

#include <charconv>
#include <ctime>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <spdlog/spdlog.h>

#include "server/game/GameSettings.h"
#include "server/store/Hex.h"
#include "server/game/Wire.h"

namespace server {

namespace {

constexpr std::string_view kPrefix = "v1.";
constexpr std::size_t kMaxTokenBytes = 256;

// The line feed marks where the id ends and the expiry begins. An empty result means that the HMAC
// failed, and VerifySocialToken takes it as a bad signature.
std::string Signature(std::string_view key, std::string_view social_id, std::string_view expires) {
    std::string message(social_id);
    message += '\n';
    message += expires;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
              message.size(), digest, &length)) {
        return {};
    }
    return Hex(digest, length);
}

}  // namespace

std::string_view SocialTokenErrorText(SocialTokenError error) {
    switch (error) {
        case SocialTokenError::missing: return "This social login carries no signed token. Please log in with the social network again.";
        case SocialTokenError::malformed: return "The social login token cannot be read. Please log in with the social network again.";
        case SocialTokenError::bad_signature: return "The social login token is not valid for this account.";
        case SocialTokenError::expired: return "The social login token has expired. Please log in with the social network again.";
    }
    return "The social login was refused.";
}

std::string SignSocialToken(std::string_view key, std::string_view social_id, std::int64_t expires) {
    const std::string when = std::to_string(expires);
    return std::string(kPrefix) + when + "." + Signature(key, social_id, when);
}

std::optional<SocialTokenError> VerifySocialToken(std::string_view key, std::string_view social_id,
                                                  std::string_view token, std::int64_t now) {
    if (token.empty()) return SocialTokenError::missing;
    if (token.size() > kMaxTokenBytes || token.substr(0, kPrefix.size()) != kPrefix) return SocialTokenError::malformed;
    const std::string_view rest = token.substr(kPrefix.size());
    const std::size_t dot = rest.find('.');
    // A dot at position 0 would mean an empty expiry. Later dots stay in the signature part, where
    // the comparison fails on them.
    if (dot == std::string_view::npos || dot == 0) return SocialTokenError::malformed;
    const std::string_view when = rest.substr(0, dot);
    const std::string_view signature = rest.substr(dot + 1);
    std::int64_t expires = 0;
    const auto [end, ec] = std::from_chars(when.data(), when.data() + when.size(), expires);
    // from_chars stops at the first character it cannot use, so "12x" parses as 12 and is caught
    // only by the end check. A number too large for 64 bits comes back as an error.
    if (ec != std::errc() || end != when.data() + when.size() || expires < 0) return SocialTokenError::malformed;
    // The expiry is signed as the text that arrived, not as the parsed number, so "007" and "7"
    // have different signatures. CRYPTO_memcmp reads equally many bytes from both sides, which is
    // why the lengths are compared before it.
    const std::string expected = Signature(key, social_id, when);
    // The signature is checked before the expiry, so that a forged token never learns more than "not valid".
    if (expected.empty() || signature.size() != expected.size() ||
        CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
        return SocialTokenError::bad_signature;
    }
    // The expiry second itself is already too late: a token for 1000 passes at 999 and fails at
    // 1000.
    if (expires <= now) return SocialTokenError::expired;
    return std::nullopt;
}

std::optional<std::string> CheckSocialLogin(const GameSettings& settings, std::string_view social_id,
                                            const nlohmann::json& data) {
    const std::string token = wire::ReadText(data, "fbToken", 4096).value_or("");
    const auto error = VerifySocialToken(settings.social_token_key, social_id, token, static_cast<std::int64_t>(std::time(nullptr)));
    if (!error) return std::nullopt;
    if (settings.allow_unverified_social) {
        spdlog::warn("social login without a verified token accepted (allow_unverified_social): {}", SocialTokenErrorText(*error));
        return std::nullopt;
    }
    return std::string(SocialTokenErrorText(*error));
}

}  // namespace server
