// Reading request fields without trusting them, and building server messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace server::wire {

using Json = nlohmann::json;
using Message = nlohmann::ordered_json;

// A whole number from a JSON integer, an integral float (the client writes some numbers in single-precision
// form, e.g. 100.0) or a decimal text. nullopt for anything else, a missing key included.
std::optional<std::int64_t> ReadInt(const Json& data, const char* key);
std::optional<bool> ReadBool(const Json& data, const char* key);
// A text of at most `max` bytes; longer texts and other types are nullopt.
std::optional<std::string> ReadText(const Json& data, const char* key, std::size_t max);

// A display text: control characters dropped, cut to at most `max` bytes at a UTF-8 character boundary.
std::string CleanText(std::string_view text, std::size_t max);

Message Success(std::string_view en, Message data);                 // {en, status "success", message "", data}
Message Error(std::string_view en, std::string_view message);       // {en, status "error", message, data {}}

}  // namespace server::wire
