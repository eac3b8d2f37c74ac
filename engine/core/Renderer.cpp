/*
 * Turns a node tree into a flat sequence of draw items, handed one by one to a callback. The
 * recursion carries transform, opacity and clip box downwards, so each item is complete by itself.
 * NullRenderer uses the same walk just to count the items.
 */
#include "engine/core/Renderer.h"

#include <algorithm>

namespace engine {
namespace {

// All four corners are needed because a rotation can make any of them the extreme one. For a
// rotated rectangle the box is larger than the rectangle itself.
Rect WorldBox(const Affine2& m, const Rect& r) {
    const Vec2 corners[] = {m.Apply(r.min), m.Apply({r.max.x, r.min.y}), m.Apply(r.max), m.Apply({r.min.x, r.max.y})};
    Rect box{corners[0], corners[0]};
    for (const Vec2& c : corners) {
        box.min = {std::min(box.min.x, c.x), std::min(box.min.y, c.y)};
        box.max = {std::max(box.max.x, c.x), std::max(box.max.y, c.y)};
    }
    return box;
}

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)}, {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
    // Boxes that do not meet would come out inverted: 0..10 and 20..30 give min 20 and max 10.
    // Raising max to 20 makes an empty box instead.
    if (r.max.x < r.min.x) r.max.x = r.min.x;
    if (r.max.y < r.min.y) r.max.y = r.min.y;
    return r;
}

void Walk(const Node& node, const Affine2& parent_world, float parent_alpha, int depth, bool clipped, Rect clip,
          const std::function<void(const DrawItem&)>& visit) {
    if (!node.Active()) return;
    const float alpha = parent_alpha * node.alpha;
    if (alpha <= 0.0f) return;
    DrawItem item;
    item.node = &node;
    item.world = parent_world * node.LocalTransform();
    item.alpha = alpha;
    item.rect = node.LocalRect();
    item.image = node.GetImage();
    item.text = node.GetText();
    item.particles = node.GetParticles();
    item.depth = depth;
    item.clipped = clipped;
    item.clip = clip;
    visit(item);
    // Done after the visit, so the node's own item keeps the outer clip. The parameters are
    // copies, so the narrowed box reaches this node's descendants but not its siblings.
    if (node.ClipsChildren()) {
        const Rect view = WorldBox(item.world, item.rect);
        clip = clipped ? Intersect(clip, view) : view;
        clipped = true;
    }
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        Walk(node.Child(i), item.world, alpha, depth + 1, clipped, clip, visit);
    }
}

}  // namespace

void WalkDrawables(const Node& root, const std::function<void(const DrawItem&)>& visit) {
    // The root may be part of a larger tree: its ancestors' transform is applied, but their
    // opacity and clipping are not.
    const Affine2 above = root.Parent() ? root.Parent()->WorldTransform() : Affine2::Identity();
    Walk(root, above, 1.0f, 0, false, Rect{}, visit);
}

void NullRenderer::Render(const Node& root, const FrameInfo&) {
    std::size_t count = 0;
    WalkDrawables(root, [&](const DrawItem&) { ++count; });
    last_count_ = count;
    ++frames_;
}

}  // namespace engine
