/*
 * Animates screen elements from a timer that runs each frame: one class adds to an element's
 * rotation, the other sets its scale from its distance to a second element. Nodes are reached
 * through handles, and a frame is skipped when one is gone.
 */
#include "client/settings/Motion.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Loop.h"

namespace client {

CustomizeRotate::CustomizeRotate(engine::Node& element) : element_(element.Handle()) {
    frame_ = element.Tasks().EveryFrame([this] {
        engine::Node* node = element_.Get();
        if (!node || !node->GetLoop()) return;
        const float step = static_cast<float>(node->GetLoop()->GameDelta()) * speed * kDegreesPerSecond;
        if (isXAxis) node->rotation.x = std::fmod(node->rotation.x + step, 360.0f);
        // The remainder keeps the angle within one turn, so it doesn't grow without end: 359 plus
        // a step of 2 gives 1.
        if (isYAxis) node->rotation.y = std::fmod(node->rotation.y + step, 360.0f);
        if (isZAxis) node->rotation.z = std::fmod(node->rotation.z + step, 360.0f);
    });
}

fishEyeView::fishEyeView(engine::Node& element, engine::Node& center) : element_(element.Handle()), center_(center.Handle()) {
    frame_ = element.Tasks().EveryFrame([this] {
        engine::Node* node = element_.Get();
        engine::Node* middle = center_.Get();
        if (!node || !middle) return;
        const engine::Vec2 a = node->WorldPosition();
        const engine::Vec2 b = middle->WorldPosition();
        const float s = ScaleAt(std::hypot(a.x - b.x, a.y - b.y));
        node->scale = {s, s, node->scale.z};
    });
}

float fishEyeView::ScaleAt(float distance) {
    const float d = std::round(distance * 100.0f) / 100.0f;
    // A distance of 20 gives 0.9; from 40 on the scale stays at 0.8.
    return 1.0f - 0.2f * std::min(1.0f, d / 40.0f);
}

}  // namespace client
