/*
 * Builds child nodes under a given parent and fills in their picture, text or button parts.
 * MakeButton is put together from the other two builders: an image node becomes the button's face,
 * and a text node below it carries the label. The builders return references to what they added,
 * so callers can go on adjusting it.
 */
#include "client/table/TableNodes.h"

#include <utility>

namespace client::table_nodes {

engine::Node& MakeImage(engine::Node& parent, std::string name, std::string picture, engine::Vec3 position,
                        engine::Vec2 size) {
    engine::Node& node = parent.AddChild<engine::Node>(std::move(name));
    node.position = position;
    node.size = size;
    engine::Image& image = node.AddImage();
    image.picture = std::move(picture);
    // A plain picture takes no touches; MakeButton turns this back on for its face.
    image.raycast_target = false;
    return node;
}

engine::Text& MakeText(engine::Node& parent, std::string name, std::string text, engine::Vec3 position,
                       engine::Vec2 size, float font_size, engine::TextAlign align) {
    engine::Node& node = parent.AddChild<engine::Node>(std::move(name));
    node.position = position;
    node.size = size;
    engine::Text& part = node.AddText();
    part.text = std::move(text);
    part.size = font_size;
    part.align = align;
    part.wrap = engine::TextWrap::None;
    return part;
}

engine::Node& MakeButton(engine::Node& parent, std::string name, std::string label, engine::Vec3 position,
                         engine::Vec2 size, std::function<void()> on_click) {
    engine::Node& node = MakeImage(parent, name, "button", position, size);
    node.GetImage()->raycast_target = true;
    node.AddButton().on_click = std::move(on_click);
    // The label fills the whole face, with a font 0.45 times the button's height: a button 60 high
    // gets size 27.
    MakeText(node, "label", std::move(label), {}, size, size.y * 0.45f).color = engine::Color::Black();
    return node;
}

// Exact comparison with zero: a scale of 0.01 does not count, and z is ignored.
bool ScaledToNothing(const engine::Node& node) { return node.scale.x == 0.0f || node.scale.y == 0.0f; }

}  // namespace client::table_nodes
