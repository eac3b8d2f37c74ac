#pragma once
// The pictures that ship with the client and need no download: the avatars a player can take by number
// and the computer players' pictures by name. Entries are picture keys of the art registry.
//
//   const std::string* key = builtins.FindAvatar("7");      // "avatar-7"
//   const std::string* robot = builtins.FindRobot("robot3"); // "robot3" when the art drew one, else "robot"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Pictures;
}

namespace client {

struct NamedPicture {
    std::string name;   // the reference the server sends ("robot3")
    std::string key;    // the picture key it shows
};

struct BuiltinPictures {
    static constexpr int kAvatarCount = 24;       // "avatar-0" .. "avatar-23", as the art draws them
    static constexpr int kRobotNames = 8;         // the server names its computer players "robot1" .. "robot8"

    std::vector<std::string> AvatarList;          // avatar picture keys in catalogue order; index = avatar number
    std::vector<NamedPicture> playerProfileList;  // robot pictures, looked up by name

    // The client's own set: kAvatarCount avatars, and "robot", "computer" and "robot1" .. "robot8". A robot
    // name shows a picture of its own when `art` holds that key, the plain "robot" picture otherwise.
    static BuiltinPictures Standard(const engine::Pictures* art = nullptr);

    // `reference` of one or two digits naming an entry of AvatarList; null for anything else.
    const std::string* FindAvatar(std::string_view reference) const;
    // The first entry of playerProfileList called `name`; null when there is none.
    const std::string* FindRobot(std::string_view name) const;
};

}  // namespace client
