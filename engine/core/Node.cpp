/*
 * Keeps a tree in which each parent owns its children, and works out paths, world transforms,
 * activity and hit tests by walking the parent links on demand, with nothing cached. Nodes enter
 * through Attach, which gives them a name, a parent and the loop before OnAttached runs; SetParent
 * moves them by passing the owning pointer from one child list to another. Destroy only marks a
 * node and hands it to the loop. Handles share one cell with their node, which the destructor
 * clears.
 */
#include "engine/core/Node.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "engine/core/Loop.h"

namespace engine {

Node::Node() : cell_(std::make_shared<Node*>(this)) {}

Node::Node(std::string name) : name_(std::move(name)), cell_(std::make_shared<Node*>(this)) {}

Node::~Node() {
    *cell_ = nullptr;      // handles, tweens and input see the node gone from here on
    children_.clear();     // deepest first, each cancelling its own work
    tasks_.reset();
}

std::string Node::Path() const {
    std::vector<const Node*> chain;
    for (const Node* n = this; n; n = n->parent_) chain.push_back(n);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // No separator goes in while the path is still empty, so an unnamed root leaves no leading
        // slash: "", "panel", "ok" gives "panel/ok".
        if (!path.empty()) path += '/';
        path += (*it)->name_;
    }
    return path;
}

NodeHandle Node::Handle() { return NodeHandle(cell_); }

void Node::AdoptLoop(Loop* loop) {
    loop_ = loop;
    for (auto& c : children_) c->AdoptLoop(loop);
}

Node& Node::Attach(std::unique_ptr<Node> child, std::string name) {
    Node& ref = *child;
    ref.name_ = std::move(name);
    ref.parent_ = this;
    // Children a node made in its own constructor were attached before it had a loop: hand it down.
    ref.AdoptLoop(loop_);
    children_.push_back(std::move(child));
    // Runs last, so that the hook finds the node already named, linked to its parent and listed
    // among the children.
    ref.OnAttached();
    return ref;
}

std::unique_ptr<Node> Node::Detach(Node& child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<Node> owned = std::move(*it);
    children_.erase(it);
    owned->parent_ = nullptr;
    return owned;
}

Node* Node::FindChild(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) return c.get();
    }
    return nullptr;
}

// Empty parts are skipped, so "/panel//ok/" finds the same node as "panel/ok", and an empty path
// gives this node. Each level takes the first child of that name and never goes back to try a
// later one with the same name.
Node* Node::FindPath(std::string_view path) const {
    const Node* at = this;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty()) {
            at = at->FindChild(part);
            if (!at) return nullptr;
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Node*>(at);
}

Node* Node::FindDescendant(std::string_view name) const {
    for (const auto& c : children_) {
        if (c->name_ == name) return c.get();
        if (Node* found = c->FindDescendant(name)) return found;
    }
    return nullptr;
}

bool Node::IsAncestorOf(const Node& other) const {
    for (const Node* n = other.parent_; n; n = n->parent_) {
        if (n == this) return true;
    }
    return false;
}

bool Node::SetParent(Node& parent, KeepWorld keep) {
    if (!parent_) {
        spdlog::error("SetParent: '{}' is a root and cannot be moved", name_);
        return false;
    }
    // Checked before anything is detached: a node hung below itself would form an ownership cycle
    // cut off from the root.
    if (&parent == this || IsAncestorOf(parent)) {
        spdlog::error("SetParent: '{}' cannot move under itself ('{}')", Path(), parent.Path());
        return false;
    }
    if (keep == KeepWorld::Yes) {
        // Solves parent world * local = current world. With a new parent at (30, 20), unrotated
        // and unscaled, a node at world (100, 50) gets local position (70, 30). It must run before
        // the detach, as WorldTransform() still needs the old parent chain.
        const Affine2 local = parent.WorldTransform().Inverse() * WorldTransform();
        const Vec2 t = local.Translation();
        const Vec2 s = local.ScaleFactors();
        position.x = t.x;
        position.y = t.y;
        rotation.z = local.RotationDegrees();
        scale.x = s.x;
        scale.y = s.y;
    }
    std::unique_ptr<Node> owned = parent_->Detach(*this);
    parent.children_.push_back(std::move(owned));
    // Detach cleared parent_, so it is set again here. A move does not run OnAttached a second
    // time.
    parent_ = &parent;
    return true;
}

std::size_t Node::SiblingIndex() const {
    if (!parent_) return 0;
    const auto& sibs = parent_->children_;
    for (std::size_t i = 0; i < sibs.size(); ++i) {
        if (sibs[i].get() == this) return i;
    }
    return 0;
}

void Node::SetSiblingIndex(std::size_t index) {
    if (!parent_) return;
    auto& sibs = parent_->children_;
    const std::size_t from = SiblingIndex();
    // The node itself is in the list, so size() - 1 cannot wrap below zero.
    index = std::min(index, sibs.size() - 1);
    if (index == from) return;
    std::unique_ptr<Node> owned = std::move(sibs[from]);
    sibs.erase(sibs.begin() + static_cast<std::ptrdiff_t>(from));
    // The index counts places after the removal: moving A to 2 in A B C D leaves B C D, then gives
    // B C A D.
    sibs.insert(sibs.begin() + static_cast<std::ptrdiff_t>(index), std::move(owned));
}

void Node::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(parent_->children_.size() - 1);
}

bool Node::ActiveInHierarchy() const {
    for (const Node* n = this; n; n = n->parent_) {
        if (!n->active_) return false;
    }
    return true;
}

bool Node::Destroying() const {
    for (const Node* n = this; n; n = n->parent_) {
        if (n->destroy_requested_) return true;
    }
    return false;
}

void Node::Destroy() {
    // Repeated calls stop here, so a node is handed to the loop only once.
    if (destroy_requested_) return;
    if (!parent_ || !loop_) {
        spdlog::error("Destroy: '{}' is a root or not in a loop's tree; ignored", name_);
        return;
    }
    destroy_requested_ = true;
    loop_->ScheduleDestroy(*this);
}

void Node::CancelSubtreeWork() {
    if (tasks_) tasks_->CancelAll();
    // Indexed, with the size read again each time, so the walk stays valid even if the list grows
    // while tasks are being cancelled.
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->CancelSubtreeWork();
}

void Node::DestroyChildren() {
    for (auto& c : children_) c->Destroy();
}

TaskScope& Node::Tasks() {
    if (!tasks_) {
        if (loop_) {
            tasks_ = std::make_unique<TaskScope>(*loop_);
        } else {
            spdlog::error("Tasks: '{}' is not in a loop's tree yet (use OnAttached)", name_);
            tasks_ = std::make_unique<TaskScope>();
        }
    }
    return *tasks_;
}

Affine2 Node::LocalTransform() const {
    return Affine2::FromTRS(position.XY(), rotation.z, scale.XY());
}

Affine2 Node::WorldTransform() const {
    Affine2 m = LocalTransform();
    // Ancestors multiply on the left, nearest first, so a point passes through this node's
    // transform, then its parent's, up to the root's.
    for (const Node* n = parent_; n; n = n->parent_) m = n->LocalTransform() * m;
    return m;
}

// Size 200 x 100 with pivot (0, 1) gives min (0, -100) and max (200, 0): the top-left corner is on
// the origin.
Rect Node::LocalRect() const {
    const Vec2 min{-pivot.x * size.x, -pivot.y * size.y};
    return Rect{min, min + size};
}

bool Node::ContainsWorldPoint(Vec2 world) const {
    if (size.x <= 0.0f || size.y <= 0.0f) return false;
    const Affine2 m = WorldTransform();
    // Without this test the all-zero inverse would send every point to the local origin, which a
    // centred rectangle contains, and the node would be hit everywhere.
    if (std::abs(m.Determinant()) < 1e-12f) return false;   // scaled to nothing: hidden, not hit
    return LocalRect().Contains(m.Inverse().Apply(world));
}

void Node::SetWorldPosition(Vec2 world) {
    const Vec2 local = parent_ ? parent_->WorldToLocal(world) : world;
    position.x = local.x;
    position.y = local.y;
}

Image& Node::AddImage() {
    if (!image_) image_ = std::make_unique<Image>();
    return *image_;
}

Text& Node::AddText() {
    if (!text_) text_ = std::make_unique<Text>();
    return *text_;
}

Button& Node::AddButton() {
    if (!button_) button_ = std::make_unique<Button>();
    return *button_;
}

Slider& Node::AddSlider() {
    if (!slider_) slider_ = std::make_unique<Slider>();
    return *slider_;
}

TextField& Node::AddTextField() {
    if (!text_field_) text_field_ = std::make_unique<TextField>();
    return *text_field_;
}

ScrollList& Node::AddScrollList() {
    if (!scroll_list_) {
        scroll_list_ = std::make_unique<ScrollList>();
        scroll_list_->owner = this;
        Node& content = AddChild<Node>("content");
        // First place puts the content below any children the node already had, since later
        // siblings draw above.
        content.SetSiblingIndex(0);
        content.pivot = {0.0f, 1.0f};
        scroll_list_->content = &content;
        scroll_list_->Refresh();
    }
    return *scroll_list_;
}

ParticleEmitter& Node::AddParticles() {
    if (!particles_) particles_ = std::make_unique<ParticleEmitter>();
    return *particles_;
}

Animator& Node::AddAnimator() {
    if (!animator_) animator_ = std::make_unique<Animator>();
    return *animator_;
}

PointerHandlers& Node::AddPointerHandlers() {
    if (!pointer_) pointer_ = std::make_unique<PointerHandlers>();
    return *pointer_;
}

bool Node::CatchesPointer() const {
    // Images and texts count only when flagged as targets; the other parts listed count by merely
    // being present, while particles and animators play no role.
    return (image_ && image_->raycast_target) || (text_ && text_->raycast_target) || button_ || slider_ ||
           text_field_ || scroll_list_ || pointer_;
}

}  // namespace engine
