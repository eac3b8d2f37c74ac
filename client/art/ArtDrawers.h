#pragma once
// The drawers behind DrawAll, one per family of pictures. Each may run on its own thread: it writes only its
// own registry and shares nothing but the fonts, which serialise their calls.

#include <string>

#include "client/art/ArtKit.h"

namespace client::art {

void DrawCardSuit(engine::Pictures& pictures, FontLibrary& fonts, char letter, float scale);   // 13 faces
void DrawCardBack(engine::Pictures& pictures, float scale);
void DrawTablePieces(engine::Pictures& pictures, FontLibrary& fonts, float scale);
void DrawInterface(engine::Pictures& pictures, FontLibrary& fonts, float scale);
// One full-screen picture: "table-felt", "dashboard-bg", "login-bg" or "splash".
void DrawBackground(engine::Pictures& pictures, FontLibrary& fonts, const std::string& key, float scale,
                    float background_scale);
void DrawLobbyIcons(engine::Pictures& pictures, FontLibrary& fonts, float scale);   // icon buttons, mode cards
void DrawEconomy(engine::Pictures& pictures, FontLibrary& fonts, float scale);   // the daily wheel's pieces
void DrawPeople(engine::Pictures& pictures, FontLibrary& fonts, float scale);   // avatars, robots, gifts

}  // namespace client::art
