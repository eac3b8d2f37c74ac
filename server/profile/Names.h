// Player names: what a chosen name must look like before the server stores it.
//
// A name is 3 to 16 characters of valid UTF-8, printable (no control characters), with no blanks at
// either end, no invisible characters or text-direction controls (they let one name pass for another
// on screen), not a computer player's name and not of the form the server gives new guests
// ("Guest" followed by digits). Uniqueness is the store's part (NameTaken).
//
// Its own small library (server_names, no dependency on the game), so that the login's check can share it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/store/Sql.h"

namespace server::profile {

inline constexpr std::size_t kNameMinChars = 3;
inline constexpr std::size_t kNameMaxChars = 16;

// nullopt when `name` may be used; otherwise the reason, written for the player. `computer_names`: the
// names computer players take (server/game's ComputerPlayerNames()), refused in any case.
std::optional<std::string> CheckPlayerName(std::string_view name, std::span<const char* const> computer_names);

// Characters that change how text around them is shown without being seen themselves: bidi controls,
// zero-width characters, fillers. Shared with the login's name check.
bool IsInvisibleOrBidi(char32_t c);

// The name's key for comparing names regardless of case (ASCII letters folded; other letters as they are).
std::string NameKey(std::string_view name);

// Store's thread: another account already has this name, compared regardless of case.
bool NameTaken(sql::Db& db, std::string_view name, std::int64_t except_account);

}  // namespace server::profile
