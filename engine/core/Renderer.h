#pragma once
// Rendering seam. The loop hands the scene root to the renderer once a frame, after the tween phase. Backends
// (null here; an SDL window and an offscreen PNG one elsewhere) walk the tree with WalkDrawables.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/core/Math.h"
#include "engine/core/Node.h"

namespace engine {

struct FrameInfo {
    std::uint64_t frame = 0;      // Loop::FrameCount()
    double real_time = 0.0;       // seconds since start-up
    double real_delta = 0.0;      // this frame's length, seconds
};

// One node as drawn: everything a backend needs without walking up the tree again.
struct DrawItem {
    const Node* node = nullptr;
    Affine2 world;                // local to world (reference pixels, y up, origin at the screen centre)
    float alpha = 1.0f;           // product of the opacity groups from the root down, 0..1
    Rect rect;                    // the node's rectangle in its own frame (apply `world` to its corners)
    const Image* image = nullptr; // null when the node has no such part
    const Text* text = nullptr;
    const ParticleEmitter* particles = nullptr;
    int depth = 0;                // 0 for the root
    bool clipped = false;         // inside a ScrollList: draw only within `clip`
    Rect clip;                    // world-space box of the nearest enclosing viewports, intersected
};

// Visits active nodes in drawing order (parents before children, siblings in order). Skips inactive subtrees
// and subtrees whose alpha product is 0. Descendants of a ScrollList (or of a node with clip_children) carry its
// rectangle as `clip` (its own item does not); the backend clips them to it.
void WalkDrawables(const Node& root, const std::function<void(const DrawItem&)>& visit);

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void Render(const Node& root, const FrameInfo& frame) = 0;
    // The last Render found nothing changed on the screen and drew nothing: the loop may wait for events.
    virtual bool LastFrameIdle() const { return false; }
};

// Headless: draws nothing, but walks the tree as a backend would, so that counts can be asserted.
class NullRenderer : public Renderer {
public:
    void Render(const Node& root, const FrameInfo& frame) override;
    std::uint64_t FramesRendered() const { return frames_; }
    std::size_t LastDrawableCount() const { return last_count_; }   // nodes visited in the last frame

private:
    std::uint64_t frames_ = 0;
    std::size_t last_count_ = 0;
};

}  // namespace engine
