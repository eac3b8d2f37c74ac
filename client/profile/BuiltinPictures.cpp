/*
 * Builds the fixed table of picture keys and answers lookups in it, avatars by position and robots
 * by a linear search on the name. Both lookups return pointers into the vectors, so a result is
 * good only while the set stays unchanged and alive.
 */
#include "client/profile/BuiltinPictures.h"

#include <algorithm>

#include "engine/core/Pictures.h"

namespace client {

BuiltinPictures BuiltinPictures::Standard(const engine::Pictures* art) {
    BuiltinPictures pictures;
    for (int i = 0; i < kAvatarCount; ++i) pictures.AvatarList.push_back("avatar-" + std::to_string(i));
    pictures.playerProfileList.push_back({"robot", "robot"});
    pictures.playerProfileList.push_back({"computer", "computer"});
    for (int i = 1; i <= kRobotNames; ++i) {
        const std::string name = "robot" + std::to_string(i);
        // With no art registry every numbered robot still gets an entry, with the plain key.
        pictures.playerProfileList.push_back({name, art && art->Has(name) ? name : "robot"});
    }
    return pictures;
}

const std::string* BuiltinPictures::FindAvatar(std::string_view reference) const {
    // Two digits cap the index at 99, so the sum cannot overflow. "07" finds the same avatar as
    // "7"; "24" parses but is past the end of the standard 24.
    if (reference.empty() || reference.size() > 2) return nullptr;
    if (!std::all_of(reference.begin(), reference.end(), [](char c) { return c >= '0' && c <= '9'; })) return nullptr;
    std::size_t index = 0;
    for (char c : reference) index = index * 10 + static_cast<std::size_t>(c - '0');
    return index < AvatarList.size() ? &AvatarList[index] : nullptr;
}

const std::string* BuiltinPictures::FindRobot(std::string_view name) const {
    auto it = std::find_if(playerProfileList.begin(), playerProfileList.end(),
                           [&](const NamedPicture& p) { return p.name == name; });
    return it == playerProfileList.end() ? nullptr : &it->key;
}

}  // namespace client
