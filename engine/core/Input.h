#pragma once
// Pointer, back key and text input, routed to nodes.
//
// Routing by coordinates (the window backend, picture tests): the pointer hits the topmost active node under it
// that catches the pointer (Node::CatchesPointer): the last one in drawing order, so later siblings and deeper
// nodes win. The event then goes to the nearest node from the hit upward that handles that kind of event (a
// button handles clicks, PointerHandlers whichever handlers are set); a button that is not interactable swallows
// the click. A press becomes a drag once it travels `drag_threshold`; a release after a drag sends end-of-drag
// to the node that took the drag instead of a click.
// Routing by node (headless automation and tests): ClickNode, Enter, EndDrag deliver straight to a node (and
// bubble upward from it the same way), provided the node and its ancestors are active, not being destroyed,
// let the pointer through, and input is enabled. They return whether a handler ran.
// Every event is handled at once, on the loop's thread. The per-frame flags (PressedThisFrame, ...) stay set
// until the end of the frame they happened in (or of the next frame, for events between frames).

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Broadcast.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Widgets.h"

namespace engine {

class Loop;

// Keys that page through content: the arrow keys on desktop.
enum class PageKey { Left, Right, Up, Down };

// Topmost node under `world` that catches the pointer, or null. Skips inactive, destroying and
// receives_pointer = false subtrees.
Node* HitTest(Node& root, Vec2 world);

class Input {
public:
    explicit Input(Loop& loop);

    float drag_threshold = 10.0f;              // reference pixels a press travels before it is a drag

    // Coordinates (world space, reference pixels; see Math.h).
    void PointerDown(Vec2 world);
    void PointerMove(Vec2 world);              // with or without a press: enter/exit follow the pointer
    void PointerUp(Vec2 world);
    void ClickAt(Vec2 world) { PointerDown(world); PointerUp(world); }
    void DragFromTo(Vec2 from, Vec2 to);       // press, move in one step, release
    // A mouse wheel turned over `world`: the nearest scroll list under the pointer moves `steps` notches
    // (positive: towards the top of the content) of `wheel_step` pixels each, and OnWheel is raised.
    // Returns whether a list moved.
    bool Wheel(Vec2 world, float steps);
    float wheel_step = 40.0f;                  // reference pixels per wheel notch

    // Nodes (headless).
    bool ClickNode(Node& node);                // a click at the node's centre, without hit testing
    bool ClickPath(std::string_view path);     // ClickNode on Root().FindPath(path); false when not found
    bool Enter(Node& node);                    // the pointer enters the node
    bool EndDrag(Node& node, Vec2 travel = {-100.0f, 0.0f});   // a finished swipe of `travel` starting on the node
    bool SetSliderValue(Node& node, float value);              // as if dragged there (on_change when it changes)

    // Keys and text.
    void Back();                               // the back key (Escape on desktop): raises OnBack
    Broadcast<>& OnBack() { return on_back_; }
    bool Focus(Node& text_field_node);         // clicking a text field focuses it too
    void ClearFocus();                         // submits the field if it was edited
    Node* Focused() const { return focused_.Get(); }
    void TypeText(std::string_view utf8);      // appended to the focused field, cut to its max_length
    void Backspace();                          // removes the last code point of the focused field
    void Submit();                             // Enter: on_submit of the focused field
    void Page(PageKey key);                    // an arrow key (not while a text field has the focus): raises OnPage
    Broadcast<PageKey>& OnPage() { return on_page_; }
    void Wheel(float steps);                   // a wheel turn without a pointer position: raises OnWheel only
    Broadcast<float>& OnWheel() { return on_wheel_; }

    // Polled state, for per-frame code ("a press records its horizontal position").
    bool Pressed() const { return pressed_; }
    Vec2 PointerPosition() const { return pointer_; }
    Vec2 PressPosition() const { return press_position_; }
    bool PressedThisFrame() const { return pressed_this_frame_; }
    bool ReleasedThisFrame() const { return released_this_frame_; }
    bool BackPressedThisFrame() const { return back_this_frame_; }
    double LastClickTime() const { return last_click_time_; }   // real seconds, -1 before the first click

    // While disabled, pointer and key events are dropped (the polled state too).
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }

    void EndFrame();                           // clears the per-frame flags; called by the loop

private:
    PointerEvent MakeEvent(Vec2 position, Vec2 delta) const;
    bool Reachable(const Node& node) const;
    void SetHover(Node* node, const PointerEvent& e);
    void MarkFrameFlags();

    Loop& loop_;
    bool enabled_ = true;
    bool pressed_ = false;
    bool dragging_ = false;
    Vec2 pointer_{};
    Vec2 press_position_{};
    NodeHandle press_target_;                  // the node hit by the press
    NodeHandle drag_target_;                   // the handler that took the drag
    NodeHandle hover_;
    NodeHandle focused_;
    bool focused_edited_ = false;
    bool pressed_this_frame_ = false;
    bool released_this_frame_ = false;
    bool back_this_frame_ = false;
    std::uint64_t flags_until_frame_ = 0;      // the per-frame flags clear at the end of this frame
    double last_click_time_ = -1.0;
    Broadcast<> on_back_;
    Broadcast<PageKey> on_page_;
    Broadcast<float> on_wheel_;
};

}  // namespace engine
