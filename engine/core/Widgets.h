#pragma once
// Optional widget parts of a node. A node has at most one of each; `node.AddImage()` makes it (or returns the
// one it has) and `node.GetImage()` returns it or null. Parts are plain data the renderer and input read;
// callbacks run on the loop's thread.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Node;

enum class FillMethod {
    Horizontal,   // fills from the left edge
    Vertical,     // fills from the bottom edge
    Radial360,    // clockwise from the top, like a turn-timer ring
};

struct Image {
    std::string picture;                    // key in the picture registry ("k-14", "avatar-3"); empty: plain tint
    Color tint = Color::White();            // multiplies the picture's colours
    float fill = 1.0f;                      // fill amount 0..1 along `fill_method`
    FillMethod fill_method = FillMethod::Horizontal;
    bool raycast_target = true;             // catches the pointer (and blocks what lies under it)
};

enum class TextAlign { Left, Center, Right };
enum class TextVerticalAlign { Top, Middle, Bottom };
enum class TextWrap { Words, None };

struct Text {
    std::string text;                       // UTF-8
    float size = 24.0f;                     // font size, reference pixels
    Color color = Color::White();
    TextAlign align = TextAlign::Center;
    TextVerticalAlign vertical_align = TextVerticalAlign::Middle;
    TextWrap wrap = TextWrap::Words;        // wraps at the node's width
    bool bold = false;
    bool raycast_target = false;            // texts let the pointer through unless asked
};

struct Button {
    bool interactable = true;               // false: swallows clicks without calling on_click
    std::function<void()> on_click;         // the click handler
};

struct Slider {
    float value = 0.0f;                     // min..max
    float min = 0.0f;
    float max = 1.0f;
    bool whole_numbers = false;             // rounds the value to an integer
    bool interactable = true;
    std::function<void(float)> on_change;   // called by SetValue when the value changes
    void SetValue(float v);                 // clamps, rounds when whole_numbers, calls on_change on a change
    void SetValueQuietly(float v);          // same without on_change
    float Normalized() const { return max > min ? (value - min) / (max - min) : 0.0f; }
};

struct TextField {
    std::string text;                       // UTF-8
    std::string placeholder;                // shown while text is empty
    int max_length = 0;                     // in code points; 0: unlimited
    bool interactable = true;
    std::function<void(const std::string&)> on_change;   // after each edit
    std::function<void(const std::string&)> on_submit;   // Enter, or focus lost after an edit
    void SetText(std::string value);        // cut to max_length; on_change when it differs
};

enum class ScrollAxis { Horizontal, Vertical, Both };

// A viewport over `content`, a child node made with the part. Content's pivot is its top-left corner; at
// scroll (0, 1) it sits at the viewport's top-left corner. Scroll is normalized: x 0 = left .. 1 = right,
// y 1 = top .. 0 = bottom.
struct ScrollList {
    Node* content = nullptr;                // owned by the viewport node, as its first child "content"
    Vec2 scroll{0.0f, 1.0f};
    ScrollAxis axis = ScrollAxis::Vertical;
    bool interactable = true;               // drags move the content
    std::function<void(Vec2)> on_change;
    Node* owner = nullptr;
    void SetScroll(Vec2 normalized);        // clamps to 0..1, places content, calls on_change on a change
    void Refresh();                         // places content again after a size change
};

// Counts what it would draw: the renderers draw a few sprites; tests assert on the counters.
struct ParticleEmitter {
    bool playing = false;
    long long emitted = 0;                  // particles asked for through Emit so far
    float rate = 0.0f;                      // particles a second while playing, for the renderer's looks only
    void Play() { playing = true; }
    void Stop() { playing = false; }
    void Emit(int count) { if (count > 0) emitted += count; }
};

// Named animation triggers ("Idol", "play"): the node's owner turns them into tweens.
struct Animator {
    std::vector<std::string> fired;                           // every trigger so far, oldest first
    std::function<void(const std::string&)> on_trigger;
    void SetTrigger(const std::string& name) { fired.push_back(name); if (on_trigger) on_trigger(name); }
};

struct PointerEvent {
    Vec2 position;                          // world space, reference pixels
    Vec2 press_position;                    // where the press began
    Vec2 delta;                             // movement since the previous event of this press
    double time = 0.0;                      // real seconds since start-up
};

// Touch handlers of a node that is not a button (a card view, a swipe area). Setting any makes the node catch
// the pointer; a handler missing here lets that kind of event continue to the parent.
struct PointerHandlers {
    std::function<void(const PointerEvent&)> on_enter;        // pointer moves (or presses) onto the node
    std::function<void(const PointerEvent&)> on_exit;
    std::function<void(const PointerEvent&)> on_down;
    std::function<void(const PointerEvent&)> on_up;
    std::function<void(const PointerEvent&)> on_click;        // press and release on the node without a drag
    std::function<void(const PointerEvent&)> on_begin_drag;   // the press travelled past Input::drag_threshold
    std::function<void(const PointerEvent&)> on_drag;
    std::function<void(const PointerEvent&)> on_end_drag;     // release after a drag
};

}  // namespace engine
