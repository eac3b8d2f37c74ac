#pragma once
// The scene graph. The tree owns its nodes; everyone else borrows a reference or keeps a NodeHandle.
//
//   Node& row = list.AddChild<Node>("row");   // the parent keeps the unique_ptr; callers borrow
//   row.position = {0, -80, 0};
//   row.AddImage().picture = "panel";
//   row.Destroy();                            // removed after this frame; its tasks, timers and tweens end with it
//
// A "template" is a function that builds a subtree and returns its top node. Screens keep member pointers to
// their parts; FindPath is for tests and automation.
//
// Space: a node's local frame has its origin at `position` in the parent's frame, rotated by rotation.z degrees
// counter-clockwise, scaled by scale.x and scale.y; y points up. Its rectangle (`size`, `pivot`) is placed so
// that the pivot point sits on the origin: pivot (0.5, 0.5) centres it, (0, 1) puts the top-left corner on it.
// The root is the 1280 x 720 reference canvas centred on the world origin (see Math.h).
// Order: children draw after (above) their parent, later siblings above earlier ones.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Task.h"
#include "engine/core/Widgets.h"

namespace engine {

class Loop;
class Node;

// Weak reference to a node: tells whether the node still exists. Copyable, cheap.
class NodeHandle {
public:
    NodeHandle() = default;
    Node* Get() const { return cell_ ? *cell_ : nullptr; }   // null once the node is gone
    bool Alive() const { return Get() != nullptr; }
    explicit operator bool() const { return Alive(); }
    Node* operator->() const { return Get(); }
    template <class T> T* As() const { return dynamic_cast<T*>(Get()); }
    friend bool operator==(const NodeHandle& a, const NodeHandle& b) { return a.Get() == b.Get(); }

private:
    friend class Node;
    explicit NodeHandle(std::shared_ptr<Node*> cell) : cell_(std::move(cell)) {}
    std::shared_ptr<Node*> cell_;
};

enum class KeepWorld { No, Yes };   // SetParent: keep the on-screen position, rotation and scale

class Node {
public:
    Node();
    explicit Node(std::string name);
    virtual ~Node();                           // cancels this node's tasks, timers and tweens, then its children go
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Transform and look. Plain fields: tweens and screens write them directly.
    Vec3 position{};                           // local position, reference pixels (x, y used; z kept for callers)
    Vec3 rotation{};                           // local Euler angles, degrees (z: about the screen axis)
    Vec3 scale = Vec3::One();                  // local scale (x, y used)
    Vec2 size{};                               // rectangle for drawing and hit tests, reference pixels
    Vec2 pivot{0.5f, 0.5f};                    // 0..1 within the rectangle; sits on the local origin
    float alpha = 1.0f;                        // opacity group: multiplies down the subtree, 0..1
    bool receives_pointer = true;              // false: this node and its subtree are invisible to the pointer
    bool clip_children = false;                // a mask: the subtree draws only inside this node's rectangle
                                               // (a scroll list's viewport always clips its content)
    bool ClipsChildren() const { return clip_children || GetScrollList() != nullptr; }

    // Identity and tree.
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::string Path() const;                  // "root/panel/ok", for logs and automation
    Node* Parent() const { return parent_; }
    Loop* GetLoop() const { return loop_; }    // null only for a node never attached to a loop's tree
    NodeHandle Handle();

    // Makes a child of type T (a Node or a class derived from it) and returns a reference to it. The child's
    // constructor runs before it is attached; OnAttached() runs after, with Parent() and GetLoop() set.
    template <class T = Node, class... A>
    T& AddChild(std::string name, A&&... args);
    std::size_t ChildCount() const { return children_.size(); }
    Node& Child(std::size_t index) const { return *children_[index]; }
    Node* FindChild(std::string_view name) const;          // direct child, first match
    Node* FindPath(std::string_view path) const;           // "panel/ok", relative to this node
    Node* FindDescendant(std::string_view name) const;     // depth-first, first match, this node excluded
    // Moves this node under `parent` (last sibling). Refuses (logs, returns false) to move the root, or to move a
    // node under itself or its own subtree.
    bool SetParent(Node& parent, KeepWorld keep = KeepWorld::No);
    std::size_t SiblingIndex() const;
    void SetSiblingIndex(std::size_t index);               // clamped to the last place
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsAncestorOf(const Node& other) const;

    // Activity. An inactive node is not drawn, not hit and its subtree neither; its tasks keep running.
    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    bool ActiveInHierarchy() const;                        // this node and every ancestor active

    // Lifetime. Destroy() is deferred to the end of the current frame (or of the next frame when called between
    // frames); the subtree then goes at once, with its tasks, timers and tweens, without callbacks. The subtree's
    // task frames are destroyed first, while every node they may refer to is still whole.
    void Destroy();
    void DestroyChildren();                                // Destroy() on every child
    bool Destroying() const;                               // Destroy() was called on it or an ancestor

    // Timed work owned by this node (made on first use; needs the node to be in a loop's tree).
    TaskScope& Tasks();
    TaskHandle Start(Task task) { return Tasks().Start(std::move(task)); }

    // Transforms.
    Affine2 LocalTransform() const;
    Affine2 WorldTransform() const;                        // local to world
    Vec2 WorldPosition() const { return WorldTransform().Translation(); }
    Vec2 LocalToWorld(Vec2 local) const { return WorldTransform().Apply(local); }
    Vec2 WorldToLocal(Vec2 world) const { return WorldTransform().Inverse().Apply(world); }
    Rect LocalRect() const;                                // the rectangle in the node's own frame
    bool ContainsWorldPoint(Vec2 world) const;             // the point falls in the rectangle (size > 0)
    // Sets `position` so that the node's origin lands on `world` (for moves across parents).
    void SetWorldPosition(Vec2 world);

    // Widget parts (Widgets.h).
    Image& AddImage();
    Image* GetImage() const { return image_.get(); }
    Text& AddText();
    Text* GetText() const { return text_.get(); }
    Button& AddButton();
    Button* GetButton() const { return button_.get(); }
    Slider& AddSlider();
    Slider* GetSlider() const { return slider_.get(); }
    TextField& AddTextField();
    TextField* GetTextField() const { return text_field_.get(); }
    ScrollList& AddScrollList();                           // also makes the "content" child
    ScrollList* GetScrollList() const { return scroll_list_.get(); }
    ParticleEmitter& AddParticles();
    ParticleEmitter* GetParticles() const { return particles_.get(); }
    Animator& AddAnimator();
    Animator* GetAnimator() const { return animator_.get(); }
    PointerHandlers& AddPointerHandlers();
    PointerHandlers* GetPointerHandlers() const { return pointer_.get(); }
    // Whether the pointer stops at this node: an image or text that is a raycast target, or any input part.
    bool CatchesPointer() const;

protected:
    virtual void OnAttached() {}               // after AddChild attached the node

private:
    friend class Loop;
    Node& Attach(std::unique_ptr<Node> child, std::string name);
    std::unique_ptr<Node> Detach(Node& child);
    void AdoptLoop(Loop* loop);                // this node and its subtree
    void CancelSubtreeWork();                  // every task and timer below, while all nodes are still whole

    std::string name_;
    Node* parent_ = nullptr;
    Loop* loop_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    bool active_ = true;
    bool destroy_requested_ = false;
    std::shared_ptr<Node*> cell_;              // NodeHandle's view of this node; cleared on destruction
    std::unique_ptr<TaskScope> tasks_;
    std::unique_ptr<Image> image_;
    std::unique_ptr<Text> text_;
    std::unique_ptr<Button> button_;
    std::unique_ptr<Slider> slider_;
    std::unique_ptr<TextField> text_field_;
    std::unique_ptr<ScrollList> scroll_list_;
    std::unique_ptr<ParticleEmitter> particles_;
    std::unique_ptr<PointerHandlers> pointer_;
    std::unique_ptr<Animator> animator_;
};

template <class T, class... A>
T& Node::AddChild(std::string name, A&&... args) {
    static_assert(std::is_base_of_v<Node, T>, "AddChild makes nodes");
    auto child = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *child;
    Attach(std::move(child), std::move(name));
    return ref;
}

}  // namespace engine
