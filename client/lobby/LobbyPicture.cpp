/*
 * Turns a picture reference into what a lobby picture widget shows. ShowReference hands it to the
 * widget's own loader when a picture service is compiled in and running; otherwise it maps the
 * reference through BuiltinKey to a picture key for LoadedImage. On that second path, a reference
 * without a built-in picture leaves the widget as it was.
 */
#include "client/lobby/LobbyPicture.h"

#include <spdlog/spdlog.h>

#include "engine/core/Widgets.h"

#if SPADES_LOBBY_PICTURES
#include "client/profile/BuiltinPictures.h"
#include "client/profile/PictureService.h"
#endif

namespace client::lobby {
namespace {

constexpr int kAvatarCount = 24;   // "avatar-0" .. "avatar-23", as the art draws them
#if SPADES_LOBBY_PICTURES
static_assert(kAvatarCount == BuiltinPictures::kAvatarCount);
#endif

}  // namespace

#if !SPADES_LOBBY_PICTURES
PictureWidget::PictureWidget(engine::Vec2 widget_size, std::string picture) {
    size = widget_size;
    icon = &AddImage();
    icon->picture = std::move(picture);
}

void PictureWidget::LoadedImage(const std::string& sprite) {
    if (!sprite.empty()) icon->picture = sprite;
}
#endif

std::string BuiltinKey(const std::string& reference, bool isRobo) {
    if (reference.empty()) return {};
    // Robots are settled before the digit check, so a robot with the reference "7" gives "robot",
    // not "avatar-7".
    if (isRobo) return reference == "computer" ? "computer" : "robot";
    // Two characters at most keep number at 99 or below, so it cannot overflow; "07" gives
    // "avatar-7" and "24" gives "".
    if (reference.size() > 2) return {};
    int number = 0;
    for (char c : reference) {
        if (c < '0' || c > '9') return {};
        number = number * 10 + (c - '0');
    }
    return number < kAvatarCount ? "avatar-" + std::to_string(number) : std::string();
}

void ShowReference(PictureWidget& widget, const std::string& reference, bool isRobo) {
#if SPADES_LOBBY_PICTURES
    if (reference.empty() || PictureService::Inst) {
        widget.LoadIMG(reference, isRobo);
        return;
    }
#endif
    const std::string key = BuiltinKey(reference, isRobo);
    if (key.empty()) {
        if (!reference.empty()) spdlog::debug("[lobby] no picture service: '{}' not shown", reference);
        return;
    }
    widget.LoadedImage(key);
}

}  // namespace client::lobby
