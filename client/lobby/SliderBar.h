#pragma once
// A drawn slider of whole steps: a track, its filled part and a knob, over the node's engine::Slider
// part. Pressing or dragging on the track moves the value to the step under the finger; the value and its
// range live in the Slider part (GetSlider()), whose on_change the owner sets.

#include "engine/core/Node.h"

namespace client::lobby {

class SliderBar : public engine::Node {
public:
    explicit SliderBar(engine::Vec2 size);

    engine::Slider& Value() { return *GetSlider(); }
    void Redraw();                       // the fill and the knob after a change of value or range

    engine::Node* track = nullptr;
    engine::Node* fill = nullptr;        // image filled horizontally to the value
    engine::Node* knob = nullptr;

protected:
    void OnAttached() override;

private:
    void SetFromWorld(engine::Vec2 world);
};

}  // namespace client::lobby
