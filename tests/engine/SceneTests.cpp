/*
 * Checks the tree of nodes that hangs from a Loop: ownership, lookup, destruction, transforms,
 * pointer hits, drawing and scrolling. A node joins the loop together with its parent and carries
 * tasks, timers and tweens that end with it. Destroy just marks a node, and the frame that follows
 * or is running removes it at its end, so the tests advance the loop before they expect a handle
 * to be dead. Small Node subclasses log their attachment or destruction to make the order visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Loop.h"
#include "engine/core/Node.h"
#include "engine/core/Renderer.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"

namespace engine {
namespace {

// Held as a local of a coroutine, it reports the destruction of the frame even when the body is
// not resumed. The flag has to outlive the frame.
struct Guard {
    bool* destroyed;
    ~Guard() { *destroyed = true; }
};

// A derived node that reports its own destruction and starts work once attached.
class Row : public Node {
public:
    explicit Row(std::vector<std::string>* log) : log_(log) {}
    // Name() still works here because the Node part is destroyed after this body has run.
    ~Row() override { log_->push_back("~" + Name()); }

protected:
    // The logged path shows that the name and the parent are already in place when this is called.
    void OnAttached() override { log_->push_back("attached " + Path()); }

private:
    std::vector<std::string>* log_;
};

TEST(Scene, ChildrenAreOwnedFoundByPathAndOrdered) {
    std::vector<std::string> log;   // outlives the loop: the rows write to it as they go
    Loop loop;
    Node& panel = loop.Root().AddChild("panel");
    Row& ok = panel.AddChild<Row>("ok", &log);
    panel.AddChild("cancel");
    EXPECT_EQ(log, std::vector<std::string>{"attached root/panel/ok"});
    // Paths start below the node that is asked, so "root" is not part of them, unlike in Path().
    EXPECT_EQ(loop.Root().FindPath("panel/ok"), &ok);
    EXPECT_EQ(loop.Root().FindPath("panel/missing"), nullptr);
    // FindDescendant takes a bare name and looks below the direct children too: "cancel" is two
    // levels down.
    EXPECT_EQ(loop.Root().FindDescendant("cancel"), panel.FindChild("cancel"));
    EXPECT_EQ(ok.SiblingIndex(), 0u);
    ok.SetAsLastSibling();
    EXPECT_EQ(panel.Child(0).Name(), "cancel");
    EXPECT_EQ(ok.SiblingIndex(), 1u);
    // An index past the end is brought back to the last place, 1 with two children.
    ok.SetSiblingIndex(99);
    EXPECT_EQ(ok.SiblingIndex(), 1u);
}

TEST(Scene, DestroyTakesEffectAfterTheFrameWithTheSubtreesWork) {
    std::vector<std::string> log;   // outlives the loop: the rows write to it as they go
    Loop loop;
    Node& popup = loop.Root().AddChild("popup");
    Row& row = popup.AddChild<Row>("row", &log);
    bool frame_destroyed = false;
    bool resumed = false;
    int timer_calls = 0;
    // Start runs the body up to its wait, so the guard exists before the first frame.
    row.Start([](bool* d, bool* r) -> Task {
        Guard g{d};
        co_await WaitReal(5.0);
        *r = true;
    }(&frame_destroyed, &resumed));
    // The first call is due after 0.1 s, but the row is gone after two frames, about 0.033 s, so
    // the count has to stay 0.
    Every(row, 0.1, 0.1, [&] { ++timer_calls; });
    Tween::Move(row.Handle(), {500, 0, 0}, 5.0);
    // The handle can be asked after the node is gone. The references popup and row must not be
    // used after the second frame.
    NodeHandle handle = row.Handle();

    bool seen_during_frame = false;
    Subscription poll = loop.AddPoller([&] {
        // The count already includes the running frame when pollers are called, so this is true
        // during the second frame.
        if (loop.FrameCount() == 2) {
            popup.Destroy();
            // Marking popup marks its subtree as well: row reports Destroying() although Destroy
            // was called on its parent.
            seen_during_frame = loop.Root().FindPath("popup/row") != nullptr && popup.Destroying() && row.Destroying();
        }
    });
    loop.AdvanceFrames(1);
    EXPECT_TRUE(handle.Alive());
    loop.AdvanceFrames(1);
    EXPECT_TRUE(seen_during_frame);   // still there during the frame
    EXPECT_FALSE(handle.Alive());
    EXPECT_EQ(loop.Root().ChildCount(), 0u);
    EXPECT_EQ(log.back(), "~row");
    EXPECT_TRUE(frame_destroyed);
    // Six seconds go past the end of the wait and of the tween, so anything left over would show
    // up here.
    loop.Advance(6.0);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(timer_calls, 0);
    EXPECT_EQ(loop.TaskCount(), 0u);
    EXPECT_EQ(loop.TimerCount(), 0u);
    EXPECT_EQ(loop.TweenCount(), 0u);
}

// A seat whose own task refers to the seat's members.
class Seat : public Node {
public:
    explicit Seat(std::vector<std::string>* log) : log_(log) {}
    ~Seat() override { log_->push_back("~Seat"); }
    // Read by Reporter's destructor, so it has to be alive when the task's frame is destroyed.
    std::string label = "seat";

protected:
    // The task starts as soon as the seat is attached and belongs to the seat itself.
    void OnAttached() override { Start(Countdown()); }

private:
    // Its destructor reaches into the seat, so a frame that outlived the seat's members would read
    // a destroyed string. The order in the log proves that the frame goes first.
    struct Reporter {
        Seat* seat;
        ~Reporter() { seat->log_->push_back("frame gone, label " + seat->label); }
    };
    // A member coroutine keeps a pointer to its object, not a copy, so the frame depends on the
    // seat for as long as it exists.
    Task Countdown() {
        Reporter reporter{this};
        co_await WaitReal(30.0);
    }
    std::vector<std::string>* log_;
};

TEST(Scene, TaskFramesGoBeforeTheNodesTheyReferTo) {
    std::vector<std::string> log;
    Loop loop;
    Node& table = loop.Root().AddChild("table");
    table.AddChild<Seat>("seat", &log);
    loop.AdvanceFrames(1);
    table.Destroy();
    loop.AdvanceFrames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"frame gone, label seat", "~Seat"}));
}

// A widget that builds its parts in its constructor, before it is attached anywhere.
class Badge : public Node {
public:
    Badge() : label_(AddChild("label")), icon_(label_.AddChild("icon")) {}
    // Members are set up in the order they are declared, and icon_ is built from label_, so label_
    // has to stay first.
    Node& label_;
    Node& icon_;
};

TEST(Scene, PartsBuiltInAConstructorJoinTheLoopWithTheirOwner) {
    Loop loop;
    Badge& badge = loop.Root().AddChild<Badge>("badge");
    EXPECT_EQ(badge.label_.GetLoop(), &loop);
    // The icon is a grandchild of the badge: the loop is handed down the whole subtree, not just
    // one level.
    EXPECT_EQ(badge.icon_.GetLoop(), &loop);
    int fired = 0;
    After(badge.icon_, 0.5, [&] { ++fired; });
    loop.Advance(1.0);
    EXPECT_EQ(fired, 1);
}

TEST(Scene, DestroyBetweenFramesEndsWithTheNextFrameAndRootRefuses) {
    Loop loop;
    Node& a = loop.Root().AddChild("a");
    NodeHandle h = a.Handle();
    a.Destroy();
    // A second call on a node already marked changes nothing.
    a.Destroy();
    EXPECT_TRUE(h.Alive());
    loop.AdvanceFrames(1);
    EXPECT_FALSE(h.Alive());
    loop.Root().Destroy();
    // The root ignores Destroy, so it can still be read after the frame that would have removed
    // it.
    loop.AdvanceFrames(1);
    EXPECT_EQ(loop.Root().Name(), "root");
}

TEST(Scene, SetParentKeepsTheWorldPlaceWhenAskedAndRefusesCycles) {
    Loop loop;
    Node& hand = loop.Root().AddChild("hand");
    hand.position = {0, -300, 0};
    hand.rotation.z = 30;
    hand.scale = {1.5f, 1.5f, 1};
    Node& card = hand.AddChild("card");
    card.position = {40, 10, 0};
    card.rotation.z = 15;
    Node& table = loop.Root().AddChild("table");
    table.position = {200, 100, 0};
    table.scale = {0.5f, 0.5f, 1};

    const Affine2 before = card.WorldTransform();
    ASSERT_TRUE(card.SetParent(table, KeepWorld::Yes));
    EXPECT_EQ(card.Parent(), &table);
    EXPECT_EQ(hand.ChildCount(), 0u);
    const Affine2 after = card.WorldTransform();
    // Compares the two transforms entry by entry, with a tolerance for float rounding.
    for (auto [x, y] : {std::pair{before.tx, after.tx}, {before.ty, after.ty}, {before.a, after.a}, {before.b, after.b},
                        {before.c, after.c}, {before.d, after.d}}) {
        EXPECT_NEAR(x, y, 1e-3);
    }
    // In the world the card is turned by 30 + 15 = 45 degrees and scaled by 1.5. The table is not
    // turned and has scale 0.5, so the card needs a rotation of 45 and a scale of 1.5 / 0.5 = 3 of
    // its own.
    EXPECT_NEAR(card.rotation.z, 45.0f, 1e-3);
    EXPECT_NEAR(card.scale.x, 3.0f, 1e-4);

    Node& inner = card.AddChild("inner");
    // A node cannot go below its own child or itself, nor the root below anything in its tree. A
    // refusal returns false and leaves the parent as it was.
    EXPECT_FALSE(card.SetParent(inner));
    EXPECT_FALSE(card.SetParent(card));
    EXPECT_FALSE(loop.Root().SetParent(card));
    EXPECT_EQ(card.Parent(), &table);
}

TEST(Scene, WorldTransformComposesParentFirst) {
    Loop loop;
    Node& parent = loop.Root().AddChild("p");
    parent.position = {100, 0, 0};
    parent.rotation.z = 90;   // counter-clockwise: +x of the child points up on screen
    parent.scale = {2, 2, 1};
    Node& child = parent.AddChild("c");
    child.position = {10, 0, 0};
    const Vec2 w = child.WorldPosition();
    // The offset (10, 0) is scaled to (20, 0), turned to (0, 20) and then moved by (100, 0), which
    // gives (100, 20).
    EXPECT_NEAR(w.x, 100.0f, 1e-4);
    EXPECT_NEAR(w.y, 20.0f, 1e-4);
    const Vec2 back = child.WorldToLocal(w);
    EXPECT_NEAR(back.x, 0.0f, 1e-4);
    EXPECT_NEAR(back.y, 0.0f, 1e-4);
}

TEST(Scene, HitTestPicksTheTopmostCatchingNode) {
    Loop loop;
    Node& root = loop.Root();
    // The button is what makes a node a target, and the order of the calls below sets which
    // sibling lies on top.
    auto button = [](Node& parent, const char* name, Vec2 at, Vec2 size) -> Node& {
        Node& n = parent.AddChild(name);
        n.position = {at.x, at.y, 0};
        n.size = size;
        n.AddButton();
        return n;
    };
    // A node's area is centred on its position, so this one spans -200 to 200 both ways, and the
    // case at (300, 300) misses it.
    Node& back = button(root, "back", {0, 0}, {400, 400});
    Node& front = button(root, "front", {50, 0}, {100, 100});   // later sibling: above back
    Node& deep = button(back, "deep", {-50, 0}, {100, 100});    // child of back, but below front
    Node& label = front.AddChild("label");
    label.size = {100, 100};
    label.AddText().text = "OK";   // texts let the pointer through
    Node& plain = root.AddChild("plain");
    plain.size = {50, 50};
    plain.position = {-150, 150, 0};   // no part: not a target

    struct Case { Vec2 at; Node* expected; };
    // At (50, 0) the label lies over front and lets the pointer through, and at (-150, 150) the
    // plain node does the same over back.
    const Case cases[] = {
        {{50, 0}, &front},
        {{-50, 0}, &deep},
        {{150, 150}, &back},
        {{-150, 150}, &back},
        {{300, 300}, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(HitTest(root, c.at), c.expected) << c.at.x << "," << c.at.y;

    front.SetActive(false);
    EXPECT_EQ(HitTest(root, {50, 0}), &back);
    // Made active again so that the next check depends on the scale alone.
    front.SetActive(true);
    front.scale = {0, 0, 1};   // hidden screens are scaled to 0
    EXPECT_EQ(HitTest(root, {50, 0}), &back);
    front.scale = Vec3::One();
    back.receives_pointer = false;
    // Switching back off shuts out its subtree too, so deep is no longer hit, while front, a
    // sibling, still is.
    EXPECT_EQ(HitTest(root, {-50, 0}), nullptr);
    EXPECT_EQ(HitTest(root, {50, 0}), &front);
}

TEST(Scene, DrawWalkCarriesOpacityAndSkipsHiddenSubtrees) {
    Loop loop;
    Node& group = loop.Root().AddChild("group");
    group.alpha = 0.5f;
    Node& img = group.AddChild("img");
    img.alpha = 0.5f;
    img.AddImage().picture = "k-14";
    Node& off = loop.Root().AddChild("off");
    off.SetActive(false);
    off.AddChild("under-off");
    Node& clear = loop.Root().AddChild("clear");
    clear.alpha = 0.0f;
    clear.AddChild("under-clear");

    std::vector<std::string> names;
    // A value no opacity can have, so an image that was not visited would fail the check below.
    float img_alpha = -1;
    WalkDrawables(loop.Root(), [&](const DrawItem& item) {
        names.push_back(item.node->Name());
        if (item.image) {
            img_alpha = item.alpha;
            EXPECT_EQ(item.image->picture, "k-14");
        }
    });
    // Nodes without an image are visited too, parents before children. The inactive branch and the
    // one with alpha 0 are left out with everything below them.
    EXPECT_EQ(names, (std::vector<std::string>{"root", "group", "img"}));
    // Opacity multiplies down the tree: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(img_alpha, 0.25f);

    NullRenderer renderer;
    loop.SetRenderer(&renderer);
    loop.AdvanceFrames(2);
    EXPECT_EQ(renderer.FramesRendered(), 2u);
    // The count is that of the last frame, the same three nodes as above, not a sum over both.
    EXPECT_EQ(renderer.LastDrawableCount(), 3u);
}

TEST(Scene, ScrollListPlacesItsContent) {
    Loop loop;
    Node& view = loop.Root().AddChild("list");
    view.size = {200, 300};
    ScrollList& list = view.AddScrollList();
    ASSERT_NE(list.content, nullptr);
    list.content->size = {200, 900};
    // The size was set directly on the content, so the list has to be asked to place it again.
    list.Refresh();
    EXPECT_EQ(list.content->position.y, 150.0f);   // top edge on the viewport's top edge
    list.SetScroll({0, 0});
    // Scroll 1 is the top and 0 the bottom. Content of 900 in a view of 300 can move by 600, from
    // 150 to 750.
    EXPECT_EQ(list.content->position.y, 750.0f);   // scrolled to the bottom: 600 more shown
    list.SetScroll({0, 7});
    // The 7 is limited to 1, which also brings the content back to y = 150 for the clip numbers
    // below.
    EXPECT_EQ(list.scroll.y, 1.0f);

    // What the list shows is clipped to its viewport, nested lists to the overlap of both.
    view.position = {100, 0, 0};
    Node& inner = list.content->AddChild("inner");
    // The content hangs from the view's top left corner, now at (0, 150), so inner is centred on
    // (150, 50) and covers x 50 to 250 and y 0 to 100.
    inner.position = {150, -100, 0};
    inner.size = {200, 100};
    inner.AddScrollList();
    std::vector<std::pair<std::string, Rect>> clips;
    WalkDrawables(loop.Root(), [&](const DrawItem& item) {
        if (item.clipped) clips.emplace_back(item.node->Name(), item.clip);
    });
    ASSERT_EQ(clips.size(), 3u);   // content, inner, inner's content
    // Both lists call their content "content", so the entries are told apart by their place in the
    // walk.
    EXPECT_EQ(clips[0].first, "content");
    EXPECT_EQ(clips[0].second, (Rect{{0, -150}, {200, 150}}));
    EXPECT_EQ(clips[2].first, "content");
    EXPECT_EQ(clips[2].second, (Rect{{50, 0}, {200, 100}}));   // inner spans x 50..250, cut at 200
}

}  // namespace
}  // namespace engine
