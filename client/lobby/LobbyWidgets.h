#pragma once
// Small builders the lobby screens share: a labelled button, a text label, a dimming background.
// Positions and sizes are reference pixels of the 1280 x 720 canvas (origin at the parent's origin, y up).

#include <functional>
#include <string>

#include "engine/core/Math.h"
#include "engine/core/Node.h"

namespace client::lobby {

inline engine::Node& MakeText(engine::Node& parent, const std::string& name, const std::string& text, engine::Vec2 position,
                              engine::Vec2 size, float font_size, engine::TextAlign align = engine::TextAlign::Center) {
    engine::Node& node = parent.AddChild(name);
    node.position = {position.x, position.y, 0};
    node.size = size;
    auto& part = node.AddText();
    part.text = text;
    part.size = font_size;
    part.align = align;
    return node;
}

inline engine::Node& MakeButton(engine::Node& parent, const std::string& name, const std::string& label, engine::Vec2 position,
                                engine::Vec2 size, engine::Color tint, std::function<void()> on_click,
                                const std::string& picture = "button") {
    engine::Node& node = parent.AddChild(name);
    node.position = {position.x, position.y, 0};
    node.size = size;
    auto& image = node.AddImage();
    image.picture = picture;
    image.tint = tint;
    node.AddButton().on_click = std::move(on_click);
    // The label keeps clear of the button's rounded edge; a long one is drawn smaller to fit.
    if (!label.empty()) MakeText(node, "label", label, {0, 0}, {size.x - 20.0f, size.y - 8.0f}, size.y * 0.38f);
    return node;
}

// A full-canvas dimmer that also swallows touches aimed at what lies under a popup.
inline engine::Node& MakeBlur(engine::Node& parent) {
    engine::Node& node = parent.AddChild("_blurBG");
    node.size = {engine::kReferenceWidth, engine::kReferenceHeight};
    auto& image = node.AddImage();
    image.tint = engine::Color{0.0f, 0.0f, 0.0f, 0.6f};
    return node;
}

// A popup's panel: a child `name` of `size` on the "panel" picture, with a bold title at height `title_y` from
// the panel's centre.
inline engine::Node& MakePanel(engine::Node& parent, const std::string& name, engine::Vec2 size, const std::string& title,
                               float title_y, engine::Vec2 title_size, float font_size) {
    engine::Node& panel = parent.AddChild(name);
    panel.size = size;
    panel.AddImage().picture = "panel";
    MakeText(panel, "title", title, {0, title_y}, title_size, font_size).GetText()->bold = true;
    return panel;
}

inline void SetText(engine::Node* node, const std::string& text) {
    if (node && node->GetText()) node->GetText()->text = text;
}

inline std::string GetText(const engine::Node* node) {
    return node && node->GetText() ? node->GetText()->text : std::string();
}

}  // namespace client::lobby
