/*
 * Setters that keep widget values within their limits and report changes. Each stores the
 * corrected value first and compares it with the old one, so callbacks see the final state and
 * stay silent when the correction undoes the change.
 */
#include "engine/core/Widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Node.h"
#include "engine/core/detail/Utf8.h"

namespace engine {

void Slider::SetValueQuietly(float v) {
    // std::clamp needs its low bound first, and min may be set above max.
    const float lo = std::min(min, max);
    const float hi = std::max(min, max);
    v = std::clamp(v, lo, hi);
    if (whole_numbers) v = std::round(v);
    value = v;
}

void Slider::SetValue(float v) {
    const float before = value;
    SetValueQuietly(v);
    // With whole_numbers, going from 3 to 3.2 rounds back to 3 and calls nothing.
    if (value != before && on_change) on_change(value);
}

void TextField::SetText(std::string v) {
    if (max_length > 0 && detail::Utf8Length(v) > static_cast<std::size_t>(max_length)) {
        v = detail::Utf8Prefix(v, static_cast<std::size_t>(max_length));
    }
    if (v == text) return;
    text = std::move(v);
    if (on_change) on_change(text);
}

void ScrollList::SetScroll(Vec2 normalized) {
    const Vec2 clamped{std::clamp(normalized.x, 0.0f, 1.0f), std::clamp(normalized.y, 0.0f, 1.0f)};
    const bool changed = !(clamped == scroll);
    scroll = clamped;
    // Runs even when the scroll is unchanged, as sizes may have changed, and before on_change, so
    // the callback finds the content in place.
    Refresh();
    if (changed && on_change) on_change(scroll);
}

void ScrollList::Refresh() {
    if (!owner || !content) return;
    const Rect view = owner->LocalRect();
    const float extent_x = std::max(0.0f, content->size.x - view.Width());
    const float extent_y = std::max(0.0f, content->size.y - view.Height());
    const bool horizontal = axis != ScrollAxis::Vertical;
    const bool vertical = axis != ScrollAxis::Horizontal;
    content->position.x = view.min.x - (horizontal ? extent_x * scroll.x : 0.0f);
    // y grows upwards. Content 500 high in a view of 200 has an extent of 300: scroll.y 1 puts its
    // top at the view's top, 0 lifts it by 300 to show the bottom. Content that fits has extent 0
    // and stays at the top.
    content->position.y = view.max.y + (vertical ? extent_y * (1.0f - scroll.y) : 0.0f);
}

}  // namespace engine
