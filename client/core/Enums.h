#pragma once
// The client's small enumerations. The numeric values are stored in preferences and used as indexes,
// so they are fixed.

#include <optional>
#include <string_view>

namespace client {

// How the player last logged in; kept in the preference "session".
enum class GameSession : int { None = 0, Guest = 1, fb = 2, gmail = 3 };

// The screen on display (GS::currentState). Only Login, Dashboard and Play are ever set.
enum class UIState : int { None = 0, Login = 1, Register = 2, ForgotPass = 3, Dashboard = 4, Play = 5, PracticePlay = 6 };

// Which server set the build talks to; the index into every address list of Settings.
enum class ChooseSERVER : int { Local = 0, Dev = 1, Live = 2 };

// The table variant, named on the wire by its lower-case name ("normal", "solo", ...).
enum class Varient : int { normal = 0, solo = 1, mirror = 2, whiz = 3, suicide = 4 };

std::string_view GameSessionName(GameSession session);             // "None", "Guest", "fb", "gmail"
std::string_view UIStateName(UIState state);                       // "None", "Login", ... "PracticePlay"
std::string_view ChooseSERVERName(ChooseSERVER server);            // "Local", "Dev", "Live"
std::optional<ChooseSERVER> ChooseSERVERFromName(std::string_view name);   // "local"/"Local", "dev", "live" (any case)
std::string_view VarientName(Varient varient);                     // "normal", "solo", "mirror", "whiz", "suicide"
std::optional<Varient> VarientFromName(std::string_view name);     // exact lower-case names only

}  // namespace client
