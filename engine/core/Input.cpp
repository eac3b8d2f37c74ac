/*
 * Turns pointer, key and text calls into hover, press, drag, click, scroll and submit actions on a
 * tree of nodes. Coordinate calls hit-test the tree, then climb from the hit to the nearest node
 * that handles the kind of event; ClickNode, Enter and EndDrag skip the hit test but climb the
 * same way. PointerDown stores the hit, PointerMove may turn the press into a drag, and PointerUp
 * ends it as a drag or a click, so they belong in that order. Nodes are remembered between calls
 * as handles, because handlers may destroy nodes.
 */
#include "engine/core/Input.h"

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "engine/core/Loop.h"
#include "engine/core/detail/Utf8.h"

namespace engine {
namespace {

// Walks in drawing order and lets each later match overwrite `best`, so a child beats its parent
// and a later sibling an earlier one. A node without area cannot be hit itself, yet its children
// are still tried unless it clips them. The determinant test comes before Inverse, as a transform
// scaled to zero has no inverse.
void HitWalk(Node& node, const Affine2& parent_world, Vec2 world, Node*& best) {
    if (!node.Active() || !node.receives_pointer || node.Destroying()) return;
    const Affine2 m = parent_world * node.LocalTransform();
    const bool visible = node.size.x > 0.0f && node.size.y > 0.0f && std::abs(m.Determinant()) > 1e-12f;
    const bool inside = visible && node.LocalRect().Contains(m.Inverse().Apply(world));
    if (inside && node.CatchesPointer()) best = &node;
    if (node.ClipsChildren() && !inside) return;   // what a mask or viewport clips away cannot be hit
    for (std::size_t i = 0; i < node.ChildCount(); ++i) HitWalk(node.Child(i), m, world, best);
}

// Whether the button or field is interactable is left out on purpose: a disabled button still ends
// the climb, so its click does not reach a clickable ancestor.
bool HandlesClick(const Node& n) {
    const PointerHandlers* p = n.GetPointerHandlers();
    return n.GetButton() || n.GetTextField() || (p && p->on_click);
}

bool HandlesDrag(const Node& n) {
    const PointerHandlers* p = n.GetPointerHandlers();
    return n.GetScrollList() || n.GetSlider() || (p && (p->on_begin_drag || p->on_drag || p->on_end_drag));
}

bool HandlesHover(const Node& n) {
    const PointerHandlers* p = n.GetPointerHandlers();
    return p && (p->on_enter || p->on_exit);
}

template <class Pred>
Node* Nearest(Node* from, Pred pred) {
    for (Node* n = from; n; n = n->Parent()) {
        if (pred(*n)) return n;
    }
    return nullptr;
}

// Maps the pointer's place along the node's width to the slider's range. With a local rect from
// -50 to 150 and a range of 0 to 10, local x 0 gives (0 + 50) / 200 = 0.25 and the value 2.5.
// Beyond either end the value stays at that end.
void SlideTo(Node& node, Vec2 world) {
    Slider* s = node.GetSlider();
    if (!s || !s->interactable) return;
    const Rect r = node.LocalRect();
    if (r.Width() <= 0.0f) return;
    const float frac = std::clamp((node.WorldToLocal(world).x - r.min.x) / r.Width(), 0.0f, 1.0f);
    s->SetValue(s->min + frac * (s->max - s->min));
}

// Scroll is a fraction of the overflow, the part of the content that does not fit the view.
// Content 500 wide in a view of 300 overflows by 200, so a drag of -50 adds 0.25 to scroll.x. An
// axis without overflow is left alone, which also avoids dividing by zero. ApplyVector is used
// because a delta must not pick up the node's translation.
void ScrollBy(Node& node, Vec2 world_delta) {
    ScrollList* list = node.GetScrollList();
    if (!list || !list->interactable || !list->content) return;
    const Vec2 d = node.WorldTransform().Inverse().ApplyVector(world_delta);
    const Rect view = node.LocalRect();
    const float ex = list->content->size.x - view.Width();
    const float ey = list->content->size.y - view.Height();
    Vec2 s = list->scroll;
    if (list->axis != ScrollAxis::Vertical && ex > 0.0f) s.x -= d.x / ex;
    if (list->axis != ScrollAxis::Horizontal && ey > 0.0f) s.y -= d.y / ey;
    list->SetScroll(s);
}

Vec2 Centre(const Node& node) { return node.LocalToWorld(node.LocalRect().Center()); }

}  // namespace

// Starts from the parent's world transform, so `root` may be any node of a larger tree. Flags on
// the nodes above it are not looked at.
Node* HitTest(Node& root, Vec2 world) {
    Node* best = nullptr;
    const Affine2 above = root.Parent() ? root.Parent()->WorldTransform() : Affine2::Identity();
    HitWalk(root, above, world, best);
    return best;
}

Input::Input(Loop& loop) : loop_(loop) {}

// Reads press_position_, so callers that begin a new press must store it first.
PointerEvent Input::MakeEvent(Vec2 position, Vec2 delta) const {
    return PointerEvent{position, press_position_, delta, loop_.RealTime()};
}

// Checks receives_pointer up to the root because HitWalk prunes whole subtrees on it. Position
// plays no part: a node that is clipped or covered by another still counts as reachable.
bool Input::Reachable(const Node& node) const {
    if (!enabled_ || !node.ActiveInHierarchy() || node.Destroying()) return false;
    for (const Node* n = &node; n; n = n->Parent()) {
        if (!n->receives_pointer) return false;
    }
    return true;
}

// Between frames, with FrameCount() at 7, the flags must last through frame 8; inside frame 8 they
// end with that same frame. The maximum keeps a later end already set.
void Input::MarkFrameFlags() {
    const std::uint64_t until = loop_.InFrame() ? loop_.FrameCount() : loop_.FrameCount() + 1;
    flags_until_frame_ = std::max(flags_until_frame_, until);
}

void Input::EndFrame() {
    if (loop_.FrameCount() < flags_until_frame_) return;
    pressed_this_frame_ = false;
    released_this_frame_ = false;
    back_this_frame_ = false;
}

// Compares handlers, not hits, so moving between two children of one hover handler raises nothing.
// hover_ is updated before the callbacks, and on_exit may do away with the new target, hence the
// check before on_enter.
void Input::SetHover(Node* hit, const PointerEvent& e) {
    Node* target = Nearest(hit, HandlesHover);
    Node* old = hover_.Get();
    if (target == old) return;
    hover_ = target ? target->Handle() : NodeHandle();
    if (old) {
        if (auto* p = old->GetPointerHandlers(); p && p->on_exit) p->on_exit(e);
    }
    if (target && hover_.Alive()) {
        if (auto* p = target->GetPointerHandlers(); p && p->on_enter) p->on_enter(e);
    }
}

namespace {

// Runs the click of `handler` (a node that handles clicks); false when it swallowed the click.
bool DeliverClick(Input& input, Node& handler, const PointerEvent& e) {
    if (Button* b = handler.GetButton()) {
        if (!b->interactable || !b->on_click) return false;
        b->on_click();
        return true;
    }
    if (TextField* f = handler.GetTextField()) {
        return f->interactable && input.Focus(handler);
    }
    if (auto* p = handler.GetPointerHandlers(); p && p->on_click) {
        p->on_click(e);
        return true;
    }
    return false;
}

}  // namespace

void Input::PointerDown(Vec2 world) {
    if (!enabled_) return;
    pointer_ = world;
    press_position_ = world;
    pressed_ = true;
    dragging_ = false;
    drag_target_ = {};
    pressed_this_frame_ = true;
    MarkFrameFlags();
    Node* hit = HitTest(loop_.Root(), world);
    // The raw hit is stored, not a handler: down, up, drag and click each climb from it and may
    // end at different nodes.
    press_target_ = hit ? hit->Handle() : NodeHandle();
    const PointerEvent e = MakeEvent(world, {});
    SetHover(hit, e);
    if (Node* h = Nearest(press_target_.Get(), [](const Node& n) {
            const PointerHandlers* p = n.GetPointerHandlers();
            return n.GetSlider() || (p && p->on_down);
        })) {
        // A slider jumps to the pressed point at once, without waiting for a drag; its node's
        // on_down is then not called.
        if (h->GetSlider()) SlideTo(*h, world);
        else h->GetPointerHandlers()->on_down(e);
    }
}

void Input::PointerMove(Vec2 world) {
    if (!enabled_) return;
    const Vec2 delta = world - pointer_;
    pointer_ = world;
    const PointerEvent e = MakeEvent(world, delta);
    SetHover(HitTest(loop_.Root(), world), e);
    if (!pressed_) return;
    // Distance is measured from the press, not from the last move. With a threshold of 10, moves
    // to 6 and then 12 pixels start the drag at the second one, whose delta is 6. dragging_ is set
    // even if nothing handles drags, so such a release is no click either.
    if (!dragging_ && (world - press_position_).Length() >= drag_threshold) {
        dragging_ = true;
        Node* h = Nearest(press_target_.Get(), HandlesDrag);
        drag_target_ = h ? h->Handle() : NodeHandle();
        if (h) {
            if (auto* p = h->GetPointerHandlers(); p && p->on_begin_drag) p->on_begin_drag(e);
        }
    }
    if (!dragging_) return;
    // The target stays the one chosen at the start, wherever the pointer goes, and is fetched
    // again because on_begin_drag may have destroyed it.
    if (Node* h = drag_target_.Get()) {
        if (h->GetSlider()) SlideTo(*h, world);
        else if (h->GetScrollList()) ScrollBy(*h, delta);
        if (auto* p = h->GetPointerHandlers(); p && p->on_drag) p->on_drag(e);
    }
}

bool Input::Wheel(Vec2 world, float steps) {
    if (!enabled_ || steps == 0.0f) return false;
    on_wheel_.Raise(steps);
    Node* h = Nearest(HitTest(loop_.Root(), world), [](const Node& n) { return n.GetScrollList() != nullptr; });
    if (!h || !h->GetScrollList()->interactable) return false;
    // Turning the wheel up shows what lies above: the content moves down, as a downward drag moves it.
    const Vec2 before = h->GetScrollList()->scroll;
    // ScrollBy expects a world delta and converts it back, so a notch is wheel_step in the list's
    // own units whatever its scale. At 40 per notch and a vertical overflow of 200, one step up
    // adds 0.2 to scroll.y.
    ScrollBy(*h, h->WorldTransform().ApplyVector({0.0f, -steps * wheel_step}));
    return !(h->GetScrollList()->scroll == before);
}

void Input::PointerUp(Vec2 world) {
    if (!enabled_) return;
    // A release somewhere new counts as a move first, so a jump past the threshold becomes a drag
    // rather than a click.
    if (!(world == pointer_)) PointerMove(world);
    if (!pressed_) return;
    pressed_ = false;
    released_this_frame_ = true;
    MarkFrameFlags();
    const PointerEvent e = MakeEvent(world, {});
    if (Node* h = Nearest(press_target_.Get(), [](const Node& n) {
            const PointerHandlers* p = n.GetPointerHandlers();
            return p && p->on_up;
        })) {
        h->GetPointerHandlers()->on_up(e);
    }
    if (dragging_) {
        dragging_ = false;
        if (Node* h = drag_target_.Get()) {
            if (auto* p = h->GetPointerHandlers(); p && p->on_end_drag) p->on_end_drag(e);
        }
        drag_target_ = {};
        return;
    }
    // A click needs the press and the release on the same click handler.
    Node* pressed_on = Nearest(press_target_.Get(), HandlesClick);
    Node* released_on = Nearest(HitTest(loop_.Root(), world), HandlesClick);
    // Comparing handlers lets a press on a button's label and a release on its icon still click
    // the button.
    if (pressed_on && pressed_on == released_on) {
        last_click_time_ = e.time;
        DeliverClick(*this, *pressed_on, e);
    }
    press_target_ = {};
}

void Input::DragFromTo(Vec2 from, Vec2 to) {
    PointerDown(from);
    PointerMove(to);
    PointerUp(to);
}

// Sends no on_down or on_up and leaves pressed_ alone. The frame flags are set even if no click
// handler is found.
bool Input::ClickNode(Node& node) {
    if (!Reachable(node)) return false;
    const Vec2 at = Centre(node);
    pointer_ = at;
    press_position_ = at;
    pressed_this_frame_ = true;
    released_this_frame_ = true;
    MarkFrameFlags();
    const PointerEvent e = MakeEvent(at, {});
    Node* handler = Nearest(&node, HandlesClick);
    if (!handler) return false;
    last_click_time_ = e.time;
    return DeliverClick(*this, *handler, e);
}

bool Input::ClickPath(std::string_view path) {
    Node* node = loop_.Root().FindPath(path);
    if (!node) {
        spdlog::warn("click: no node at '{}'", path);
        return false;
    }
    return ClickNode(*node);
}

bool Input::Enter(Node& node) {
    if (!Reachable(node)) return false;
    const Vec2 at = Centre(node);
    pointer_ = at;
    const PointerEvent e = MakeEvent(at, {});
    Node* target = Nearest(&node, HandlesHover);
    if (!target) return false;
    // The node hovered until now gets no on_exit.
    hover_ = {};   // entering again calls on_enter again, as a second touch would
    SetHover(target, e);
    const PointerHandlers* p = target->GetPointerHandlers();
    return p && p->on_enter;
}

// The whole swipe happens in one call, whatever drag_threshold says. A slider is set from the end
// point: on an unscaled one 200 wide, the default travel of -100 runs from the centre to the left
// end, which gives min.
bool Input::EndDrag(Node& node, Vec2 travel) {
    if (!Reachable(node)) return false;
    const Vec2 from = Centre(node);
    const Vec2 to = from + travel;
    press_position_ = from;
    pointer_ = to;
    pressed_this_frame_ = true;
    released_this_frame_ = true;
    MarkFrameFlags();
    Node* h = Nearest(&node, HandlesDrag);
    if (!h) return false;
    bool ran = false;
    if (h->GetScrollList()) { ScrollBy(*h, travel); ran = true; }
    if (h->GetSlider()) { SlideTo(*h, to); ran = true; }
    // Copies: a handler may replace the node's handlers while it runs.
    if (const PointerHandlers* p = h->GetPointerHandlers()) {
        const PointerHandlers handlers = *p;
        if (handlers.on_begin_drag) handlers.on_begin_drag(MakeEvent(from, {}));
        if (handlers.on_drag) handlers.on_drag(MakeEvent(to, travel));
        if (handlers.on_end_drag) handlers.on_end_drag(MakeEvent(to, {}));
        ran = ran || handlers.on_begin_drag || handlers.on_drag || handlers.on_end_drag;
    }
    return ran;
}

bool Input::SetSliderValue(Node& node, float value) {
    if (!Reachable(node)) return false;
    Slider* s = node.GetSlider();
    if (!s || !s->interactable) return false;
    s->SetValue(value);
    return true;
}

void Input::Back() {
    if (!enabled_) return;
    back_this_frame_ = true;
    MarkFrameFlags();
    on_back_.Raise();
}

void Input::Page(PageKey key) {
    if (!enabled_ || focused_.Get()) return;
    on_page_.Raise(key);
}

void Input::Wheel(float steps) {
    if (!enabled_ || steps == 0.0f) return;
    on_wheel_.Raise(steps);
}

// Focusing the field that already has the focus keeps its edited mark. Moving to another one first
// submits the old field through ClearFocus, if it was edited.
bool Input::Focus(Node& node) {
    if (!Reachable(node)) return false;
    TextField* f = node.GetTextField();
    if (!f || !f->interactable) return false;
    if (focused_.Get() == &node) return true;
    ClearFocus();
    focused_ = node.Handle();
    focused_edited_ = false;
    return true;
}

void Input::ClearFocus() {
    Node* n = focused_.Get();
    // The focus is dropped before on_submit runs, so the handler sees no focused field and may
    // focus one itself.
    focused_ = {};
    if (!n || !focused_edited_) return;
    focused_edited_ = false;
    if (TextField* f = n->GetTextField(); f && f->on_submit) f->on_submit(f->text);
}

void Input::TypeText(std::string_view utf8) {
    if (!enabled_) return;
    Node* n = focused_.Get();
    TextField* f = n ? n->GetTextField() : nullptr;
    if (!f || !f->interactable) return;
    f->SetText(f->text + std::string(utf8));
    focused_edited_ = true;
}

void Input::Backspace() {
    if (!enabled_) return;
    Node* n = focused_.Get();
    TextField* f = n ? n->GetTextField() : nullptr;
    if (!f || !f->interactable || f->text.empty()) return;
    // Works on a copy so that the change goes through SetText, and drops a whole code point:
    // cutting one byte of a two-byte letter would leave invalid UTF-8.
    std::string t = f->text;
    detail::Utf8PopBack(t);
    f->SetText(std::move(t));
    focused_edited_ = true;
}

// Unlike ClearFocus, submits even if nothing was typed.
void Input::Submit() {
    if (!enabled_) return;
    Node* n = focused_.Get();
    focused_ = {};
    focused_edited_ = false;
    if (TextField* f = n ? n->GetTextField() : nullptr; f && f->on_submit) f->on_submit(f->text);
}

}  // namespace engine
