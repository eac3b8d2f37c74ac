#pragma once
// The picture widget of the lobby screens (the dashboard's own picture, the player-search slots).
//
// With the SDL side built, PictureWidget is the client's IMGLoader: built-in avatars by number, robot
// pictures by name, downloads from the image server or a full address, a busy indicator while one runs.
// Without it (sanitizer builds), a plain picture that can show only built-in pictures.
//
//   lobby::ShowReference(*profilePic, gs._myDetail.profilePicUrl, false);
//
// ShowReference also works when no picture service is running (headless tests, sanitizer builds): a
// number still shows its built-in avatar and a robot a robot picture (BuiltinKey); anything else keeps the
// picture.

#include <string>

#include "engine/core/Math.h"
#include "engine/core/Node.h"

#if SPADES_LOBBY_PICTURES
#include "client/profile/IMGLoader.h"
#endif

namespace engine {
struct Image;
}

namespace client::lobby {

inline constexpr const char* kDefaultAvatar = "avatar-default";

#if SPADES_LOBBY_PICTURES
using PictureWidget = IMGLoader;
#else
class PictureWidget : public engine::Node {
public:
    explicit PictureWidget(engine::Vec2 size = {100.0f, 100.0f}, std::string picture = kDefaultAvatar);
    engine::Image* icon = nullptr;                  // this node's Image part
    void LoadedImage(const std::string& sprite);    // a picture key; "" keeps the picture
};
#endif

// The built-in picture a reference names with no picture service to ask: one or two digits below the
// avatar count give "avatar-N"; a robot shows "computer" for that name and the plain "robot" picture for
// any other; "" for anything else.
std::string BuiltinKey(const std::string& reference, bool isRobo);

// Shows `reference` (as the server sends it in "pp") in `widget`; "" keeps the picture.
void ShowReference(PictureWidget& widget, const std::string& reference, bool isRobo);

}  // namespace client::lobby
