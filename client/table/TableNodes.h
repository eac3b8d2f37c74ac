#pragma once
// Small builders the table's screens share for their node templates.

#include <functional>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Widgets.h"

namespace client::table_nodes {

// A child with an image part showing `picture`.
engine::Node& MakeImage(engine::Node& parent, std::string name, std::string picture, engine::Vec3 position,
                        engine::Vec2 size);
// A child with a text part; returns the text.
engine::Text& MakeText(engine::Node& parent, std::string name, std::string text, engine::Vec3 position,
                       engine::Vec2 size, float font_size, engine::TextAlign align = engine::TextAlign::Center);
// A child with a button face and a label; `on_click` runs for an interactable press.
engine::Node& MakeButton(engine::Node& parent, std::string name, std::string label, engine::Vec3 position,
                         engine::Vec2 size, std::function<void()> on_click);
bool ScaledToNothing(const engine::Node& node);   // x or y scale is 0

}  // namespace client::table_nodes
