// The window's event pump on SDL's offscreen video driver: pointer, keys and text reach the engine's input at
// the right places, whatever the window's shape.

#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SdlTestEnv.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "engine/sdl/SdlWindow.h"

namespace {

using engine::Node;
using engine::Vec2;

// Fixture with a real, hidden SDL window attached to an engine loop and a fake device. Members are
// destroyed in reverse order, so window_ has to stay last: it then goes away before the loop,
// device, pictures and fonts it was given.
class WindowTest : public ::testing::Test {
protected:
    // The drivers are chosen before Open, since SDL reads those variables when it starts video. A
    // failed ASSERT here keeps the test body from running with a null window.
    void SetUp() override {
        enginesdl_test::UseHeadlessDrivers();
        engine::WindowOptions options;
        options.hidden = true;
        std::string why;
        window_ = engine::SdlWindow::Open(pictures_, fonts_, options, &why);
        ASSERT_NE(window_, nullptr) << why;
        window_->Attach(loop_, device_);
    }

    // Motion and button events keep their coordinates in different members of the SDL_Event union,
    // hence the branch. The event goes straight to HandleEvent and not through SDL's queue, so its
    // effect can be checked as soon as the call returns.
    void Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        window_->HandleEvent(e);
    }
    void Click(int x, int y) {
        Mouse(SDL_MOUSEBUTTONDOWN, x, y);
        Mouse(SDL_MOUSEBUTTONUP, x, y);
    }
    // Sends only the press, never a release. Everything not set here stays zero, including the
    // scancode, so handling has to go by the key symbol and modifiers.
    void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat ? 1 : 0;
        window_->HandleEvent(e);
    }
    // The pump lets the window take in its new size before a test sends coordinates or renders
    // against it.
    void Resize(int w, int h) {
        SDL_SetWindowSize(window_->Handle(), w, h);
        window_->PumpEvents();
    }
    // `world` is the button's centre, measured from the middle of the scene with y pointing up.
    // The handler keeps the `clicks` pointer, so the counter must live as long as the button can
    // be clicked.
    Node& ButtonAt(Vec2 world, int* clicks) {
        Node& b = loop_.Root().AddChild<Node>("button");
        b.position = {world.x, world.y, 0};
        b.size = {100, 60};
        b.AddImage();
        b.AddButton().on_click = [clicks] { ++*clicks; };
        return b;
    }

    engine::Loop loop_;
    engine::FakeDevice device_;
    engine::Pictures pictures_;
    engine::FontLibrary fonts_;
    std::unique_ptr<engine::SdlWindow> window_;
};

TEST_F(WindowTest, ClicksLandOnTheButtonUnderThePointerInAnyWindowShape) {
    int clicks = 0;
    ButtonAt({300, -200}, &clicks);
    struct Case {
        int w, h;
        int x, y;        // window point over the button's centre
        int bar_x, bar_y;  // a point in the bars (or off the button)
    };
    // 1280 x 720: one to one. 1000 x 1000: scale 0.78125, bars above and below. 1920 x 720: bars at the sides.
    const Case cases[] = {{1280, 720, 940, 560, 640, 360},
                          {1000, 1000, 734, 656, 734, 100},
                          {1920, 720, 1260, 560, 100, 560}};
    for (const Case& c : cases) {
        Resize(c.w, c.h);
        // Starting from zero in each shape makes both checks exact: the first click counts once,
        // and the second must leave the count alone.
        clicks = 0;
        Click(c.x, c.y);
        EXPECT_EQ(clicks, 1) << c.w << "x" << c.h;
        Click(c.bar_x, c.bar_y);
        EXPECT_EQ(clicks, 1) << c.w << "x" << c.h;
    }
}

TEST_F(WindowTest, SlidingOntoANodeEntersItAndReleasingAfterADragEndsTheDrag) {
    int enters = 0, clicks = 0, drags = 0;
    Node& card = loop_.Root().AddChild<Node>("card");
    // The card sits in the middle of the scene, so at one to one it covers x 594 to 686 and y 296
    // to 424 in the window.
    card.size = {92, 128};
    auto& handlers = card.AddPointerHandlers();
    handlers.on_enter = [&](const engine::PointerEvent&) { ++enters; };
    handlers.on_click = [&](const engine::PointerEvent&) { ++clicks; };
    handlers.on_end_drag = [&](const engine::PointerEvent&) { ++drags; };

    Mouse(SDL_MOUSEBUTTONDOWN, 400, 360);   // beside the card
    Mouse(SDL_MOUSEMOTION, 640, 360);       // slides onto it
    EXPECT_EQ(enters, 1);
    Mouse(SDL_MOUSEBUTTONUP, 640, 360);
    EXPECT_EQ(clicks, 0);                   // the press began elsewhere

    // The swipe runs 80 pixels and ends at y = 300, still on the card. The missing click is
    // therefore due to the drag, not to the release happening elsewhere.
    Mouse(SDL_MOUSEBUTTONDOWN, 640, 380);
    Mouse(SDL_MOUSEMOTION, 640, 300);       // a swipe upward, past the drag threshold
    Mouse(SDL_MOUSEBUTTONUP, 640, 300);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(clicks, 0);

    // A plain click still counts afterwards, so no drag state may be left over from the swipe.
    Click(650, 370);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowTest, EscapeIsTheBackKeyAndClosingTheWindowAsksToQuit) {
    int backs = 0;
    engine::Subscription sub = loop_.GetInput().OnBack().Subscribe([&] { ++backs; });
    Key(SDLK_ESCAPE);
    Key(SDLK_ESCAPE, KMOD_NONE, true);   // held down: one back, not a stream of them
    Key(SDLK_AC_BACK);
    // One back from the first Escape and one from SDLK_AC_BACK; the repeated Escape adds nothing.
    EXPECT_EQ(backs, 2);

    EXPECT_FALSE(device_.QuitRequested());
    // Closing the window only records a request on the device; ending the program is left to
    // whoever reads it.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    window_->HandleEvent(quit);
    EXPECT_TRUE(device_.QuitRequested());
}

TEST_F(WindowTest, AFocusedTextFieldTakesTypingAndTextInputFollowsTheFocus) {
    Node& field_node = loop_.Root().AddChild<Node>("field");
    field_node.size = {300, 50};
    auto& field = field_node.AddTextField();
    field.max_length = 5;
    std::string submitted;
    field.on_submit = [&](const std::string& text) { submitted = text; };

    // Text input is switched in step with the focus while events are pumped, so the test pumps
    // after each focus change before asking SDL.
    window_->PumpEvents();
    EXPECT_FALSE(SDL_IsTextInputActive());
    ASSERT_TRUE(loop_.GetInput().Focus(field_node));
    window_->PumpEvents();
    EXPECT_TRUE(SDL_IsTextInputActive());

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // SDL's text event holds a fixed array of 32 bytes with the terminator, so a longer string
    // would have to be split over several events.
    std::strcpy(text.text.text, "abc");
    window_->HandleEvent(text);
    Key(SDLK_BACKSPACE);
    EXPECT_EQ(field.text, "ab");
    // "ab" plus these six characters would make eight; max_length 5 leaves room for three, so only
    // "xyz" goes in.
    SDL_SetClipboardText("xyz123");
    Key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(field.text, "abxyz");          // pasted, cut to the field's length
    Key(SDLK_RETURN);
    EXPECT_EQ(submitted, "abxyz");

    loop_.GetInput().ClearFocus();
    window_->PumpEvents();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(WindowTest, TheWindowShowsTheSceneWhereThePointerFindsIt) {
    Node& box = loop_.Root().AddChild<Node>("box");
    box.position = {300, -200, 0};
    box.size = {100, 60};
    box.AddImage().tint = {1, 0, 0, 1};
    // Reads one pixel back from the window's renderer. RGBA32 means the byte order r, g, b, a on
    // any platform, and the pitch of 4 is the length of a one-pixel row.
    auto pixel = [&](int x, int y) {
        Uint8 rgba[4] = {0, 0, 0, 0};
        const SDL_Rect one{x, y, 1, 1};
        SDL_RenderReadPixels(SDL_GetRenderer(window_->Handle()), &one, SDL_PIXELFORMAT_RGBA32, rgba, 4);
        return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
    };
    // The same sizes and points as in the click test, so drawing and pointer mapping are held to
    // one transform.
    const struct {
        int w, h, x, y;
    } cases[] = {{1280, 720, 940, 560}, {1000, 1000, 734, 656}};
    for (const auto& c : cases) {
        Resize(c.w, c.h);
        window_->Render(loop_.Root(), {});
        EXPECT_EQ(pixel(c.x, c.y), (std::array<int, 3>{255, 0, 0})) << c.w << "x" << c.h;
        // 80 pixels to the right is clear of the box, whose half width is 50 at one to one and
        // about 39 at scale 0.78125, and it still lies inside the scene, where the background is
        // black.
        EXPECT_EQ(pixel(c.x + 80, c.y), (std::array<int, 3>{0, 0, 0})) << c.w << "x" << c.h;
    }
}

// Frames are drawn while something changes and skipped (idle) while nothing does; an exposed window draws
// again. The first frame is announced once.
TEST_F(WindowTest, OnlyFramesThatChangeAreDrawnAndTheFirstIsAnnounced) {
    int firsts = 0;
    engine::Subscription sub = window_->OnFirstFrame().Subscribe([&] { ++firsts; });
    Node& box = loop_.Root().AddChild<Node>("box");
    box.size = {100, 60};
    box.AddImage().tint = {1, 0, 0, 1};
    Node& label = loop_.Root().AddChild<Node>("label");
    label.size = {200, 40};
    label.AddText().text = "10";
    loop_.SetRenderer(window_.get());
    loop_.AdvanceFrames(3);
    EXPECT_EQ(window_->FramesPresented(), 1u);
    EXPECT_EQ(window_->FramesSkipped(), 2u);
    EXPECT_TRUE(window_->LastFrameIdle());

    // The changes build on one another. Hiding the box comes after its other changes, because
    // altering a hidden box need not change the picture; the relabelling that follows uses the
    // other node.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"moved", [&] { box.position.x += 1.0f; }},
        {"tinted", [&] { box.GetImage()->tint = {0, 1, 0, 1}; }},
        {"faded", [&] { box.alpha = 0.5f; }},
        {"hidden", [&] { box.SetActive(false); }},
        {"relabelled", [&] { label.GetText()->text = "9"; }},
        {"exposed", [&] {
             // Nothing in the scene changes here, so the extra frame can only come from the event.
             SDL_Event e{};
             e.type = SDL_WINDOWEVENT;
             e.window.event = SDL_WINDOWEVENT_EXPOSED;
             window_->HandleEvent(e);
         }},
    };
    for (const auto& c : changes) {
        const auto presented = window_->FramesPresented();
        c.change();
        // Two frames per change: the first must be presented, the second must find nothing new and
        // be skipped.
        loop_.AdvanceFrames(2);
        EXPECT_EQ(window_->FramesPresented(), presented + 1) << c.what;
        EXPECT_TRUE(window_->LastFrameIdle()) << c.what;
    }
    // The loop outlives the window in this fixture, so it is made to let go of the renderer first.
    loop_.SetRenderer(nullptr);
    EXPECT_EQ(firsts, 1);
    EXPECT_TRUE(window_->Software());
}

TEST_F(WindowTest, RedrawingEveryFrameWhenAskedTo) {
    // Closes the fixture's window first; assigning directly would open the second while the first
    // was still alive. The new window then needs its own Attach.
    window_.reset();
    engine::WindowOptions options;
    options.hidden = true;
    options.redraw_every_frame = true;
    window_ = engine::SdlWindow::Open(pictures_, fonts_, options);
    ASSERT_NE(window_, nullptr);
    window_->Attach(loop_, device_);
    loop_.SetRenderer(window_.get());
    loop_.AdvanceFrames(3);
    loop_.SetRenderer(nullptr);
    // The scene is empty and never changes, yet each of the three frames is presented.
    EXPECT_EQ(window_->FramesPresented(), 3u);
    EXPECT_FALSE(window_->LastFrameIdle());
}

// Minimised, hidden, the focus lost or sent to the background: the device pauses; back: it resumes.
TEST_F(WindowTest, WindowAndAppEventsPauseAndResumeTheDevice) {
    std::vector<bool> seen;
    engine::Subscription sub = device_.OnPause().Subscribe([&](bool paused) { seen.push_back(paused); });
    auto window_event = [&](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        window_->HandleEvent(e);
    };
    auto app_event = [&](Uint32 type) {
        SDL_Event e{};
        e.type = type;
        window_->HandleEvent(e);
    };
    window_event(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(device_.Paused());
    window_event(SDL_WINDOWEVENT_RESTORED);
    EXPECT_FALSE(device_.Paused());
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    window_event(SDL_WINDOWEVENT_HIDDEN);   // already paused: no second report
    window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    app_event(SDL_APP_WILLENTERBACKGROUND);
    app_event(SDL_APP_DIDENTERFOREGROUND);
    // Seven events give six reports, as HIDDEN arrives while already paused. One FOCUS_GAINED then
    // resumes after both FOCUS_LOST and HIDDEN, so pausing is a flag and not a count of reasons.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST(RenderDriver, AutoTakesTheSoftwareRendererUnlessAGpuIsReachable) {
    struct Case {
        const char* setting;
        bool render_node;
        bool forced_software;
        const char* driver;
        bool software;
    };
    // "auto" avoids software only with a render node present and software not forced. Explicit
    // settings win over what was found: "software" holds with a node, while "accelerated" and
    // "opengl" hold without one.
    const Case cases[] = {
        {"auto", false, false, "software", true},   {"auto", true, false, "", false},
        {"auto", true, true, "software", true},     {"", false, false, "software", true},
        {"software", true, false, "software", true}, {"accelerated", false, false, "", false},
        {"opengl", false, false, "opengl", false},
    };
    for (const Case& c : cases) {
        const auto choice = engine::ChooseRenderDriver(c.setting, {c.render_node, c.forced_software});
        EXPECT_EQ(choice.driver, c.driver) << c.setting << " " << c.render_node << c.forced_software;
        EXPECT_EQ(choice.software, c.software) << c.setting << " " << c.render_node << c.forced_software;
        // Each choice must explain itself, the explicitly set ones included.
        EXPECT_FALSE(choice.reason.empty());
    }
}

}  // namespace
