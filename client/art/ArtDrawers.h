#pragma once
// The families of pictures behind AddAll and DrawAll. Each registers a drawer per picture
// (Pictures::AddDrawer); the drawers may run on their own thread, writing only their own registry and sharing
// nothing but the fonts, which serialise their calls.

#include <string>

#include "client/art/ArtKit.h"

namespace client::art {

// Table styles: "table-felt-<n>" and "card-back-<n>" for n = 0 .. kTableStyleCount - 1 (style 0 is also
// drawn as "table-felt" and "card-back").
inline constexpr int kTableStyleCount = 3;

void DrawCardSuit(engine::Pictures& pictures, FontLibrary& fonts, char letter, float scale);   // 13 faces
void DrawCardBack(engine::Pictures& pictures, float scale);
void DrawTablePieces(engine::Pictures& pictures, FontLibrary& fonts, float scale);
void DrawInterface(engine::Pictures& pictures, FontLibrary& fonts, float scale);
// One full-screen picture: "table-felt", "table-felt-<n>", "dashboard-bg", "login-bg" or "splash".
void DrawBackground(engine::Pictures& pictures, FontLibrary& fonts, const std::string& key, float scale,
                    float background_scale);
void DrawLobbyIcons(engine::Pictures& pictures, FontLibrary& fonts, float scale);   // icon buttons, mode cards
void DrawEconomy(engine::Pictures& pictures, FontLibrary& fonts, float scale);   // the daily wheel's pieces
void DrawPeople(engine::Pictures& pictures, FontLibrary& fonts, float scale);   // avatars, robots, gifts
// The settings, help, rating and update screens: "star", "switch-on", "switch-off", "help-0" .. "help-3",
// "update-badge".
void DrawSettingsArt(engine::Pictures& pictures, FontLibrary& fonts, float scale);

}  // namespace client::art
