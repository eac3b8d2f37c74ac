// JSON reading and writing for untrusted wire text: never throws, bounds nesting.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wire {

// Deeper documents are refused before parsing: copying, comparing and printing a JSON value recurse
// once per level, so a frame of a few hundred kilobytes of '[' could otherwise exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Parses one complete JSON document (surrounding whitespace allowed). nullopt with a reason on bad
// syntax, invalid UTF-8, trailing text, nesting deeper than kMaxJsonDepth, or an integer beyond the
// 64-bit range. Safe to call from several threads at once.
std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error = nullptr);

// Frees a parsed value's nodes and leaves it null, at about half the cost of its destructor, which first
// moves every node onto a stack of its own so that any depth can be freed. This one recurses, once per
// level: for values no deeper than kMaxJsonDepth, such as ParseJson's.
void FreeJson(nlohmann::json& value);

// Compact (indent < 0) or indented text. Invalid UTF-8 in strings is written as U+FFFD instead of
// throwing, so any value can be printed.
std::string DumpJson(const nlohmann::json& value, int indent = -1);
std::string DumpJson(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace wire
