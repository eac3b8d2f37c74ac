/*
 * Tests how pointer, key and text input reaches the nodes of a scene. Input arrives either by
 * position, where the topmost node under the point is looked up, or directly by node or path, as a
 * headless client would do it. The handlers write to logs that are then compared. Press, release
 * and back flags depend on the loop's frames, so those tests also advance the loop, and the order
 * of input and frame matters there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Input.h"
#include "engine/core/Loop.h"
#include "engine/core/Task.h"

namespace engine {
namespace {

// Gives each test its own loop, scene and click log. The input belongs to the loop, so the loop
// has to be declared before the reference to it.
class InputTest : public ::testing::Test {
protected:
    // Adds a button centred on the given point: one of size 100 at 0 reaches from -50 to 50. A
    // click writes the button's name to the shared log; the name is captured by value because the
    // handler outlives this call.
    Node& AddButton(Node& parent, const std::string& name, Vec2 at, Vec2 size = {100, 100}) {
        Node& n = parent.AddChild(name);
        n.position = {at.x, at.y, 0};
        n.size = size;
        n.AddButton().on_click = [this, name] { clicks.push_back(name); };
        return n;
    }
    Loop loop;
    Input& input = loop.GetInput();
    std::vector<std::string> clicks;
};

TEST_F(InputTest, ClickGoesToTheTopmostButtonAndBubblesFromChildImages) {
    AddButton(loop.Root(), "under", {0, 0}, {300, 300});
    Node& over = AddButton(loop.Root(), "over", {0, 0});
    Node& icon = over.AddChild("icon");
    icon.size = {40, 40};
    icon.AddImage();   // a raycast target inside the button: the click bubbles up to it
    input.ClickAt({0, 0});
    // 120 lies outside the small button, which ends at 50, but inside the large one, which ends at
    // 150.
    input.ClickAt({120, 0});
    EXPECT_EQ(clicks, (std::vector<std::string>{"over", "under"}));
}

// A disabled button still catches the pointer, so the click does not fall through to the button
// below it.
TEST_F(InputTest, NonInteractableButtonSwallowsTheClick) {
    AddButton(loop.Root(), "under", {0, 0}, {300, 300});
    Node& over = AddButton(loop.Root(), "over", {0, 0});
    over.GetButton()->interactable = false;
    input.ClickAt({0, 0});
    EXPECT_FALSE(input.ClickNode(over));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(InputTest, ReleaseElsewhereOrAfterADragIsNoClick) {
    Node& a = AddButton(loop.Root(), "a", {-200, 0});
    AddButton(loop.Root(), "b", {200, 0});
    // Pressed on one button and released on the other, so neither of them is clicked.
    input.PointerDown({-200, 0});
    input.PointerUp({200, 0});
    EXPECT_TRUE(clicks.empty());

    std::vector<std::string> drags;
    PointerHandlers& h = a.AddPointerHandlers();
    h.on_begin_drag = [&](const PointerEvent&) { drags.push_back("begin"); };
    h.on_end_drag = [&](const PointerEvent& e) {
        drags.push_back("end " + std::to_string(int(e.position.x - e.press_position.x)));
    };
    input.PointerDown({-200, 0});
    input.PointerMove({-195, 0});   // under the threshold
    // 40 away from the press, which starts the drag. The pointer is still inside the button, which
    // spans -250 to -150, so it is the drag and not the place of release that cancels the click.
    input.PointerMove({-160, 0});
    input.PointerUp({-160, 0});
    EXPECT_EQ(drags, (std::vector<std::string>{"begin", "end 40"}));
    EXPECT_TRUE(clicks.empty());
}

TEST_F(InputTest, PointerEnterAndExitFollowTheHoveredNode) {
    std::vector<std::string> log;
    for (const char* name : {"left", "right"}) {
        Node& card = loop.Root().AddChild(name);
        card.size = {100, 100};
        // The cards cover -110 to -10 and 10 to 110, so a slide from -50 to 60 leaves one and
        // enters the other.
        card.position.x = std::string(name) == "left" ? -60.0f : 60.0f;
        PointerHandlers& h = card.AddPointerHandlers();
        h.on_enter = [&log, name](const PointerEvent&) { log.push_back(std::string("enter ") + name); };
        h.on_exit = [&log, name](const PointerEvent&) { log.push_back(std::string("exit ") + name); };
    }
    input.PointerDown({-60, 0});      // a finger touching a card enters it
    input.PointerMove({-50, 0});      // same card: nothing
    input.PointerMove({60, 0});       // slides onto the next card
    // Lifting the finger does not raise an exit, so the log ends with the second enter.
    input.PointerUp({60, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"enter left", "exit left", "enter right"}));
}

TEST_F(InputTest, HeadlessDeliveryByNodeRespectsActivityAndTheSwitch) {
    Node& panel = loop.Root().AddChild("panel");
    Node& ok = AddButton(panel, "ok", {0, 0});
    EXPECT_TRUE(input.ClickNode(ok));
    EXPECT_TRUE(input.ClickPath("panel/ok"));
    EXPECT_FALSE(input.ClickPath("panel/missing"));
    // Starts the count afresh. Of all the attempts below only the next one is delivered, so one
    // entry must remain at the end.
    clicks.clear();
    EXPECT_TRUE(input.ClickNode(ok));
    // An inactive parent blocks the click on its child, as does a parent that does not receive
    // pointers further down.
    panel.SetActive(false);
    EXPECT_FALSE(input.ClickNode(ok));
    panel.SetActive(true);
    input.SetEnabled(false);
    EXPECT_FALSE(input.ClickNode(ok));
    // The switch also stops clicks by position, which return nothing; the single entry in the log
    // proves it.
    input.ClickAt({0, 0});
    input.SetEnabled(true);
    panel.receives_pointer = false;
    EXPECT_FALSE(input.ClickNode(ok));
    panel.receives_pointer = true;
    ok.Destroy();
    EXPECT_FALSE(input.ClickNode(ok));
    EXPECT_EQ(clicks, std::vector<std::string>{"ok"});

    Node& card = loop.Root().AddChild("card");
    std::vector<std::string> log;
    PointerHandlers& h = card.AddPointerHandlers();
    h.on_enter = [&](const PointerEvent&) { log.push_back("enter"); };
    h.on_end_drag = [&](const PointerEvent& e) { log.push_back("swipe " + std::to_string(int(e.position.y - e.press_position.y))); };
    EXPECT_TRUE(input.Enter(card));
    EXPECT_TRUE(input.Enter(card));   // a second touch enters again
    // The second argument is the distance from the press, so the handler sees a swipe of 120
    // upwards.
    EXPECT_TRUE(input.EndDrag(card, {0, 120}));
    EXPECT_FALSE(input.ClickNode(card));   // no click handler on it or above
    EXPECT_EQ(log, (std::vector<std::string>{"enter", "enter", "swipe 120"}));
}

TEST_F(InputTest, ClickTimesAreRealSecondsEvenWhileGameTimeIsPaused) {
    Node& card = loop.Root().AddChild("card");
    card.size = {100, 100};
    std::vector<double> times;
    card.AddPointerHandlers().on_click = [&](const PointerEvent& e) { times.push_back(e.time); };
    // Game time stands still, but the clicks are stamped with real time: the first at 1.0 and the
    // second at 1.3.
    loop.SetTimeScale(0.0);
    loop.Advance(1.0);
    input.ClickNode(card);
    loop.Advance(0.3);
    input.ClickAt({0, 0});
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0], 1.0, 1e-9);
    EXPECT_NEAR(times[1] - times[0], 0.3, 1e-9);
    EXPECT_DOUBLE_EQ(input.LastClickTime(), times[1]);
}

TEST_F(InputTest, FrameFlagsLastForTheFrameThatSeesThem) {
    TaskScope scope(loop);
    std::vector<std::string> seen;
    // Records the flags each frame sees, so a flag lasting too long would show up twice in the
    // log.
    scope.EveryFrame([&] {
        if (input.PressedThisFrame()) seen.push_back("pressed at " + std::to_string(int(input.PressPosition().x)));
        if (input.ReleasedThisFrame()) seen.push_back("released at " + std::to_string(int(input.PointerPosition().x)));
        if (input.BackPressedThisFrame()) seen.push_back("back");
    });
    int backs = 0;
    Subscription sub = input.OnBack().Subscribe([&] { ++backs; });
    loop.AdvanceFrames(1);
    input.PointerDown({-300, 0});   // between frames: the next frame sees it
    loop.AdvanceFrames(1);
    input.PointerUp({-50, 0});
    input.Back();
    // The first of these two frames sees the release and the back press, and the second must see
    // neither.
    loop.AdvanceFrames(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"pressed at -300", "released at -50", "back"}));
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(input.Pressed());
}

TEST_F(InputTest, TextFieldTakesTypingUpToItsLengthInCodePoints) {
    Node& name = loop.Root().AddChild("name");
    name.size = {300, 60};
    TextField& field = name.AddTextField();
    field.max_length = 5;
    std::vector<std::string> changes;
    std::string submitted;
    field.on_change = [&](const std::string& t) { changes.push_back(t); };
    field.on_submit = [&](const std::string& t) { submitted = t; };

    input.TypeText("ignored");   // nothing focused yet
    EXPECT_TRUE(field.text.empty());
    input.ClickAt({0, 0});
    ASSERT_EQ(input.Focused(), &name);
    input.TypeText("R\xC3\xA9my");       // "Rémy": 4 code points, 5 bytes
    input.TypeText("\xE2\x82\xAC\xE2\x82\xAC");   // two euro signs: only one fits
    EXPECT_EQ(field.text, "R\xC3\xA9my\xE2\x82\xAC");
    // Each backspace removes a whole code point: first the three bytes of the euro sign, then the
    // "y".
    input.Backspace();
    input.Backspace();
    EXPECT_EQ(field.text, "R\xC3\xA9m");
    input.Submit();
    EXPECT_EQ(submitted, "R\xC3\xA9m");
    EXPECT_EQ(input.Focused(), nullptr);
    // Two typings and two backspaces changed the text. The typing without focus and the submit did
    // not count as changes.
    EXPECT_EQ(changes.size(), 4u);
}

TEST_F(InputTest, SlidersAndScrollListsFollowDrags) {
    Node& bar = loop.Root().AddChild("bar");
    bar.size = {200, 20};
    bar.position.y = 200;
    Slider& slider = bar.AddSlider();
    slider.min = 0;
    slider.max = 7;
    slider.whole_numbers = true;
    float changed = -1;
    slider.on_change = [&](float v) { changed = v; };
    // The bar spans -100 to 100, so 50 is at 0.75; 0.75 of 7 is 5.25, which rounds to 5.
    input.ClickAt({50, 200});   // three quarters along
    EXPECT_EQ(slider.value, 5.0f);
    EXPECT_EQ(changed, 5.0f);
    // A value beyond the range is clamped to the maximum, 7.
    EXPECT_TRUE(input.SetSliderValue(bar, 99));
    EXPECT_EQ(slider.value, 7.0f);

    Node& view = loop.Root().AddChild("list");
    view.size = {200, 300};
    ScrollList& list = view.AddScrollList();
    list.content->size = {200, 900};
    list.content->AddImage();   // rows catch the pointer; the drag bubbles to the list
    list.Refresh();
    // Scroll 1 is the top and 0 the bottom, so moving 300 of 600 takes it from 1 to 0.5.
    input.DragFromTo({0, -100}, {0, 200});   // pull the content up by 300 of the 600 it can move
    EXPECT_NEAR(list.scroll.y, 0.5f, 1e-4);
    // The wheel: one notch up shows 40 pixels more of the top, a notch down 40 more of the bottom; at an
    // end, or away from any list, nothing moves.
    EXPECT_TRUE(input.Wheel({0, 0}, 3));
    EXPECT_NEAR(list.scroll.y, 0.5f + 120.0f / 600.0f, 1e-4);
    EXPECT_TRUE(input.Wheel({0, 0}, -3));
    EXPECT_NEAR(list.scroll.y, 0.5f, 1e-4);
    EXPECT_FALSE(input.Wheel({500, 0}, 3));
    // Reaches far past the end and is clamped to 1, but still counts as a move; the next notch up
    // has nowhere to go and returns false.
    EXPECT_TRUE(input.Wheel({0, 0}, 100));
    EXPECT_FALSE(input.Wheel({0, 0}, 1));
    EXPECT_EQ(list.scroll.y, 1.0f);
    list.SetScroll({0, 0.5f});

    // Content scrolled out of the viewport is clipped: a row lying below the list catches nothing there.
    Node& row = list.content->AddChild("row");
    row.size = {200, 100};
    row.position = {100, -700, 0};   // content frame: near the bottom of the 900-high content
    row.AddButton().on_click = [this] { clicks.push_back("row"); };
    // At scroll 0.5 the content's top is 300 above the viewport's, at 450, so the row lies at 450
    // - 700 = -250. The viewport ends at -150.
    const Vec2 row_centre = row.WorldPosition();
    ASSERT_LT(row_centre.y, -150.0f);   // below the viewport
    input.ClickAt(row_centre);
    EXPECT_TRUE(clicks.empty());
    // At the bottom the content's top is at 750, which brings the row to 50, inside the viewport,
    // where it can be clicked.
    list.SetScroll({0, 0});
    input.ClickAt(row.WorldPosition());
    EXPECT_EQ(clicks, std::vector<std::string>{"row"});
}

}  // namespace
}  // namespace engine
