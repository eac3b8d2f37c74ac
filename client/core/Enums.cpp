/*
 * Turns enum values into names and names back into values, using each name's position in a table
 * as the enum's number. Going to a name, an out-of-range value gives "?"; going back, an unknown
 * name gives nullopt.
 */
#include "client/core/Enums.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace client {
namespace {

template <typename E, std::size_t N>
std::string_view NameOf(E value, const std::array<std::string_view, N>& names) {
    // A negative value becomes a huge unsigned index, so the one comparison below rejects both
    // ends of the range.
    const auto index = static_cast<std::size_t>(value);
    return index < N ? names[index] : std::string_view("?");
}

// The order in these tables must follow the enumerators' numbers; a swapped entry would change
// lookups in both directions.
constexpr std::array<std::string_view, 4> kSessionNames{"None", "Guest", "fb", "gmail"};
constexpr std::array<std::string_view, 7> kStateNames{"None", "Login", "Register", "ForgotPass", "Dashboard", "Play", "PracticePlay"};
constexpr std::array<std::string_view, 3> kServerNames{"Local", "Dev", "Live"};
constexpr std::array<std::string_view, 5> kVarientNames{"normal", "solo", "mirror", "whiz", "suicide"};

}  // namespace

std::string_view GameSessionName(GameSession session) { return NameOf(session, kSessionNames); }
std::string_view UIStateName(UIState state) { return NameOf(state, kStateNames); }
std::string_view ChooseSERVERName(ChooseSERVER server) { return NameOf(server, kServerNames); }
std::string_view VarientName(Varient varient) { return NameOf(varient, kVarientNames); }

std::optional<ChooseSERVER> ChooseSERVERFromName(std::string_view name) {
    std::string lower(name);
    // Both sides are lowered, since the table itself has capitals: "DEV" and "Dev" both become
    // "dev" and give index 1. The unsigned char parameter matters because tolower is undefined for
    // negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::size_t i = 0; i < kServerNames.size(); ++i) {
        std::string candidate(kServerNames[i]);
        std::transform(candidate.begin(), candidate.end(), candidate.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower == candidate) return static_cast<ChooseSERVER>(i);
    }
    return std::nullopt;
}

std::optional<Varient> VarientFromName(std::string_view name) {
    // Compared without case folding: "solo" gives 1, "Solo" gives nullopt.
    for (std::size_t i = 0; i < kVarientNames.size(); ++i)
        if (name == kVarientNames[i]) return static_cast<Varient>(i);
    return std::nullopt;
}

}  // namespace client
