/*
 * Draws a whole-step slider and turns pointer positions on its track into values. The number lives
 * in the engine's Slider part; Redraw places the fill and knob from it, so code that sets the
 * value directly must call Redraw itself.
 */
#include "client/lobby/SliderBar.h"

#include <algorithm>

#include "engine/core/Widgets.h"

namespace client::lobby {

SliderBar::SliderBar(engine::Vec2 bar_size) { size = bar_size; }

void SliderBar::OnAttached() {
    engine::Slider& slider = AddSlider();
    slider.whole_numbers = true;
    track = &AddChild("track");
    track->size = {size.x, size.y * 0.36f};
    auto& track_image = track->AddImage();
    track_image.tint = engine::Color::FromRgba8(20, 24, 36);
    fill = &AddChild("fill");
    fill->size = track->size;
    auto& fill_image = fill->AddImage();
    fill_image.tint = engine::Color::FromRgba8(236, 170, 38);
    fill_image.fill_method = engine::FillMethod::Horizontal;
    // The fill and the knob let pointer events through to the track, which has the handlers.
    fill_image.raycast_target = false;
    knob = &AddChild("knob");
    knob->size = {size.y, size.y};
    knob->AddImage().picture = "chip";
    knob->GetImage()->raycast_target = false;
    auto& handlers = track->AddPointerHandlers();
    handlers.on_down = [this](const engine::PointerEvent& e) { SetFromWorld(e.position); };
    handlers.on_drag = [this](const engine::PointerEvent& e) { SetFromWorld(e.position); };
    handlers.on_begin_drag = [this](const engine::PointerEvent& e) { SetFromWorld(e.position); };
    Redraw();
}

void SliderBar::SetFromWorld(engine::Vec2 world) {
    engine::Slider& slider = Value();
    // With an empty range there is nothing to choose, so the press is ignored.
    if (!slider.interactable || slider.max <= slider.min) return;
    const float x = WorldToLocal(world).x;
    // Local x runs from the centre: on a bar 480 wide, x = -120 gives 0.25, which on a range of 0
    // to 4 is value 1. Clamping lets a drag run past the ends.
    const float t = std::clamp((x + size.x * 0.5f) / size.x, 0.0f, 1.0f);
    slider.SetValue(slider.min + t * (slider.max - slider.min));
    Redraw();
}

void SliderBar::Redraw() {
    const float t = Value().Normalized();
    fill->GetImage()->fill = t;
    knob->position = {-size.x * 0.5f + t * size.x, 0, 0};
}

}  // namespace client::lobby
