// Reading HTTP request targets: the path, the query and percent escapes. Untrusted input: every
// function returns nullopt rather than guessing at a malformed escape.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

struct TargetParts {
    std::string_view path;    // up to the first '?', still percent-encoded
    std::string_view query;   // after the '?', without it; empty when there is none
};

TargetParts SplitTarget(std::string_view target);

// Decodes %XX escapes. `plus_is_space` is for query values, where '+' stands for a blank. A '%' not
// followed by two hex digits makes the whole text unreadable.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space = false);

// The decoded value of the first `name=value` pair in `query`; "" for a bare `name`; nullopt when the
// name is absent or the value's escapes are malformed.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name);

}  // namespace server
