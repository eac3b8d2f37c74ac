// The profile, avatar, gift and leaderboard screens drawn offscreen with the drawn art. Checked
// mechanically: the frame's size, that it is not blank, that every picture named exists, and that every
// text shown fits its box at its font size. With SPADES_SNAPSHOT_DIR set the frames are written there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/core/ClientApp.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/profile/AvatarUI.h"
#include "client/profile/InstallPictures.h"
#include "client/profile/InstallProfile.h"
#include "client/profile/ProfileUI.h"
#include "client/social/GiftScreen.h"
#include "client/social/LeaderboardUI.h"
#include "client/table/PlayUI.h"
#include "client/table/SPlayer.h"
#include "client/table/TableRows.h"
#include "engine/core/Device.h"
#include "engine/core/Loop.h"
#include "engine/sdl/Fonts.h"
#include "engine/core/Pictures.h"
#include "tests/support/AppPictureTest.h"

namespace {

using client::JSONObject;

// Brings each screen up inside a whole client app by feeding it the same kind of server message
// the game would receive, then judges the result twice: by the rendered frame and by the node tree
// behind it. SetUp prepares a guest player and the dashboard, a test sends its message, advances
// time so that the screen can open, renders a named frame and passes the screen to ExpectTextsFit.
// That check works on measured text extents, not pixels, and ends by running the overlap check on
// the same tree.
class ProfilePictures : public testsupport::AppPictureTest {
protected:
    void SetUp() override {
        MakeApp();
        client::InstallPictures(*app_, pictures_);
        app_->Add<client::SessionEvents>(app_->GetGS());
        app_->Add<client::DashboardUI>(app_->ScreensLayer(), app_->GetGS());
        // PlayUI has to be added before TableRows, which takes a reference to it; the pointer is
        // also kept so that a test can reach the seats.
        play = &app_->Add<client::PlayUI>(app_->ScreensLayer(), app_->GetGS(), app_->GetEngine().GetRandom());
        app_->Add<client::TableRows>(*play, app_->GetGS(), app_->GetDispatcher());
        // The fake upload stands in for the real one, so the picture popup can be drawn without
        // any request being made.
        client::InstallProfile(*app_, std::make_unique<client::FakePictureUpload>());
        // Profile("me", ...) uses this same id, which is what makes the client treat that answer
        // as the player's own profile.
        gs()._myDetail._id = "me";
        gs()._myDetail.username = "Riley";
        gs()._myDetail.chips = 125000;
        gs()._myDetail.profilePicUrl = "7";
        // A guest session keeps the editing controls on the own profile; with a social login they
        // would be hidden and the edit frames would have nothing to show.
        gs().session = client::GameSession::Guest;
        gs()._config.STT = 30;
        Advance(1.5);
        client::GS::OpenScreenUI("Dashboard");
        Advance(1.0);
    }

    // Every text shown under `screen` fits its box: one line within its width, or wrapped within its height.
    void ExpectTextsFit(const engine::Node& screen) {
        // Failures are gathered and reported together, so one run names each text that spills
        // instead of stopping at the first.
        std::vector<std::string> spills;
        // The lambda calls itself through this variable, which is why it is a std::function
        // captured by reference and not an auto lambda.
        std::function<void(const engine::Node&)> walk = [&](const engine::Node& node) {
            // Returning here skips the children too, so a hidden popup or button row is not
            // measured.
            if (!node.Active()) return;
            if (const engine::Text* text = node.GetText(); text && !text->text.empty()) {
                const int px = static_cast<int>(std::lround(text->size));
                const auto weight = text->bold ? engine::FontWeight::Bold : engine::FontWeight::Regular;
                const engine::TextExtent line = fonts_->Measure(text->text, px, weight);
                // The margins absorb rounding: a node 100 wide accepts a line up to 100.5, so a
                // line of 101 fails, while the height may exceed the node by 2.
                bool fits = line.width <= node.size.x + 0.5f && line.height <= node.size.y + 2.0f;
                // Text that does not wrap gets no second chance; wrapping text is laid out at the
                // node's width and judged by the height it then takes.
                if (!fits && text->wrap == engine::TextWrap::Words) {
                    // The cast cuts the width down, so a node 180.7 wide wraps at 180 and rounding
                    // alone cannot make the result too wide.
                    const engine::Bitmap wrapped = fonts_->Render(text->text, px, weight, static_cast<int>(node.size.x), text->align);
                    fits = wrapped.Width() <= node.size.x + 0.5f && wrapped.Height() <= node.size.y + 2.0f;
                }
                if (!fits) spills.push_back(node.Path() + " \"" + text->text + "\"");
            }
            for (std::size_t i = 0; i < node.ChildCount(); ++i) walk(node.Child(i));
        };
        walk(screen);
        EXPECT_TRUE(spills.empty()) << ::testing::PrintToString(spills);
        // Chained here so that a test needs one call per frame for both checks.
        ExpectNoTextsOverlap(screen);
    }
    // No two texts shown in one layer of `screen` (labels and text fields) are drawn over each other:
    // each text's inked box (its measured extent placed by its alignment in its node, cut to the scroll
    // viewports around it) is compared with every other of the same layer (a child of the screen; a
    // popup's layer lies over the card's).
    void ExpectNoTextsOverlap(const engine::Node& screen) {
        // The layer pointer is compared for identity and never followed; it is borrowed from the
        // tree, which must not change during the check.
        struct Box {
            std::string path;
            const engine::Node* layer;
            float x0, y0, x1, y1;
        };
        // The defaults are so wide that they cut nothing until a scroll list narrows them.
        struct Clip {
            float x0 = -1e9f, y0 = -1e9f, x1 = 1e9f, y1 = 1e9f;
        };
        std::vector<Box> boxes;
        // The clip is passed by value, so a scroll list narrows it for its own subtree and leaves
        // its siblings untouched.
        std::function<void(const engine::Node&, const engine::Node*, Clip)> walk = [&](const engine::Node& node,
                                                                                        const engine::Node* layer, Clip clip) {
            if (!node.Active()) return;
            if (node.GetScrollList()) {
                const engine::Vec2 c = node.WorldPosition();
                // Nested viewports intersect: an outer one spanning 0 to 200 and an inner one
                // spanning 150 to 300 leave 150 to 200. WorldPosition is taken as the node's
                // centre, hence the half sizes.
                clip = {std::max(clip.x0, c.x - node.size.x / 2), std::max(clip.y0, c.y - node.size.y / 2),
                        std::min(clip.x1, c.x + node.size.x / 2), std::min(clip.y1, c.y + node.size.y / 2)};
            }
            std::string shown;
            float px = 0;
            bool bold = false;
            engine::TextAlign align = engine::TextAlign::Left;
            if (const engine::TextField* field = node.GetTextField()) {
                // An empty field still draws its placeholder, which can collide with a label just
                // as typed text can.
                shown = field->text.empty() ? field->placeholder : field->text;
                // A field's font size follows from its height, within limits: 60 high gives 30, 20
                // high gives 12 instead of 10, and 100 high gives 40 instead of 50.
                px = std::clamp(node.size.y * 0.5f, 12.0f, 40.0f);
            } else if (const engine::Text* text = node.GetText()) {
                shown = text->text;
                px = text->size;
                bold = text->bold;
                align = text->align;
            }
            if (!shown.empty() && node.size.x > 0) {
                const engine::TextExtent e =
                    fonts_->Measure(shown, static_cast<int>(std::lround(px)), bold ? engine::FontWeight::Bold : engine::FontWeight::Regular);
                // A text measured wider than its node counts as filling the node's width, so
                // wrapped text does not reach into its neighbours.
                const float w = std::min<float>(static_cast<float>(e.width), node.size.x);
                const engine::Vec2 c = node.WorldPosition();
                // With the centre at 100, a node 80 wide and a text 30 wide, the text starts at 60
                // when left aligned, 85 when centred and 110 when right aligned.
                float x0 = c.x - node.size.x / 2;
                if (align == engine::TextAlign::Center) x0 = c.x - w / 2;
                if (align == engine::TextAlign::Right) x0 = c.x + node.size.x / 2 - w;
                const float h = static_cast<float>(e.height) * 0.8f;   // the ink, without the line's leading
                Box box{node.Path(), layer, std::max(x0, clip.x0), std::max(c.y - h / 2, clip.y0), std::min(x0 + w, clip.x1),
                        std::min(c.y + h / 2, clip.y1)};
                // A text scrolled wholly out of its viewport ends up with its edges reversed after
                // clipping and is dropped here.
                if (box.x0 < box.x1 && box.y0 < box.y1) boxes.push_back(box);
            }
            // The first level below the screen sets the layer and deeper nodes inherit it; text on
            // the screen node itself keeps a null layer.
            for (std::size_t i = 0; i < node.ChildCount(); ++i) walk(node.Child(i), layer ? layer : &node.Child(i), clip);
        };
        walk(screen, nullptr, Clip{});
        std::vector<std::string> overlaps;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const Box& a = boxes[i];
                const Box& b = boxes[j];
                // The comparisons are strict, so boxes that merely touch, such as 0 to 50 beside
                // 50 to 90, do not count as overlapping.
                if (a.layer == b.layer && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) overlaps.push_back(a.path + " / " + b.path);
            }
        EXPECT_TRUE(overlaps.empty()) << ::testing::PrintToString(overlaps);
    }
    // Long figures put the labels under pressure: seven-digit chips, and 97 of 148 and 388 of 1203
    // games won, which give 65% and 32% once the fraction is dropped.
    static JSONObject Profile(const std::string& id, const std::string& name) {
        return {{"_id", id},      {"pp", id == "me" ? "7" : "12"}, {"if", 0}, {"isRobot", false}, {"userName", name},
                {"chips", 9876543}, {"jokerStatus", {{"gamePlayed", 148}, {"gameWon", 97}}},
                {"classicStatus", {{"gamePlayed", 1203}, {"gameWon", 388}}}};
    }

    client::PlayUI* play = nullptr;
};

TEST_F(ProfilePictures, OwnProfileWithTheNameEditAndThePicturePopup) {
    Send("userProfile", Profile("me", "Riley"));
    Advance(1.0);
    ASSERT_NE(client::ProfileUI::Inst, nullptr);
    ExpectAFullFrame(Render("profile-own"));
    ExpectTextsFit(*client::ProfileUI::Inst);
    client::ProfileUI::Inst->OnUIBtnClick("editname");
    Advance(0.2);
    ExpectAFullFrame(Render("profile-own-edit"));
    ExpectTextsFit(*client::ProfileUI::Inst);
    // Pressing the button again with the name unchanged leaves edit mode without sending anything,
    // so the popup opens over the normal card.
    client::ProfileUI::Inst->OnUIBtnClick("editname");
    client::ProfileUI::Inst->OnUIBtnClick("updatepicture");
    Advance(1.0);
    ExpectAFullFrame(Render("profile-picture-popup"));
    ExpectTextsFit(*client::ProfileUI::Inst);
    // Called directly in place of a watched video; it swaps the popup's buttons to the unlocked
    // set, which needs its own frame.
    client::ProfileUI::Inst->earnRewardedChipsFromUploadImage();
    Advance(0.2);
    ExpectAFullFrame(Render("profile-picture-unlocked"));
    ExpectTextsFit(*client::ProfileUI::Inst);
}

TEST_F(ProfilePictures, AnotherPlayersProfile) {
    // An id other than the local player's selects the other-player layout, and the long name tests
    // the width of the name label.
    Send("userProfile", Profile("u2", "Morgana Blackwood"));
    Advance(1.0);
    ASSERT_NE(client::ProfileUI::Inst, nullptr);
    ExpectAFullFrame(Render("profile-other"));
    ExpectTextsFit(*client::ProfileUI::Inst);
}

TEST_F(ProfilePictures, AvatarScreen) {
    // With picture 7 in use and 2 and 11 merely owned, one frame shows cells that are used,
    // selectable and priced.
    gs().PurchasedAvatarList = {2, 7, 11};
    Send("userProfile", Profile("me", "Riley"));
    Advance(1.0);
    client::ProfileUI::Inst->OnUIBtnClick("avatar");
    Advance(1.0);
    ASSERT_NE(client::AvatarUI::Inst, nullptr);
    ExpectAFullFrame(Render("avatars"));
    ExpectTextsFit(*client::AvatarUI::Inst);
}

TEST_F(ProfilePictures, GiftPickerAtTheTable) {
    JSONObject pi = JSONObject::array();
    const char* names[] = {"Ava", "Riley", "Cat", "Dan"};
    for (int si = 0; si < 4; ++si)
        pi.push_back({{"_id", si == 1 ? "me" : "robot-" + std::to_string(si)}, {"si", si}, {"name", names[si]},
                      {"pp", si == 1 ? "7" : "robot" + std::to_string(si)}, {"chips", 5000}, {"isRobot", si != 1}});
    Send("GT", {{"_id", "t1"}, {"tblBootedAmount", 100}, {"gameType", "normal"}, {"round", 1}, {"totalRound", 5}, {"pi", pi},
                {"userPoint", JSONObject::array()}, {"tst", ""}});
    // The seats must be in place before FindSeat is dereferenced below.
    Advance(2.0);
    play->FindSeat(3)->OnGiftClick();
    Advance(1.0);
    // Moves the selection off the preselected first gift, so the frame shows a tile chosen by
    // hand.
    client::GiftScreen::Inst->OnUIBtnClick("tile4");
    Advance(0.2);
    ExpectAFullFrame(Render("gift-picker"));
    ExpectTextsFit(*client::GiftScreen::Inst);
}

TEST_F(ProfilePictures, BothLeaderboards) {
    const char* names[] = {"Riley", "Morgan", "Quinn", "Sasha", "Toby", "Ursula"};
    JSONObject earners = JSONObject::array();
    // Dividing by the rank keeps the list descending, from 98,765,432 to 16,460,905, with eight
    // digits in each row.
    for (int i = 0; i < 6; ++i)
        earners.push_back({{"_id", "u" + std::to_string(i)}, {"userName", names[i]}, {"pp", std::to_string(i + 3)},
                           {"chips", 98765432 / (i + 1)}});
    Send("leaderBoard", earners);
    Advance(1.0);
    ASSERT_NE(client::LeaderboardUI::Inst, nullptr);
    ExpectAFullFrame(Render("leaderboard-earners"));
    ExpectTextsFit(*client::LeaderboardUI::Inst);
    JSONObject winners = JSONObject::array();
    for (int i = 0; i < 6; ++i)
        winners.push_back({{"_id", "u" + std::to_string(i)}, {"userName", names[i]}, {"pp", std::to_string(i + 3)},
                           {"chips", 5000}, {"classicStatus", {{"gamePlayed", 1400 - i * 100}, {"gameWon", 900 - i * 90}, {"winratio", 64}}}});
    // Sent while the board is still open, so the same screen has to switch to the other figures.
    Send("leaderBoardWinRatio", winners);
    Advance(0.5);
    ExpectAFullFrame(Render("leaderboard-winners"));
    ExpectTextsFit(*client::LeaderboardUI::Inst);
    // An empty list is a valid answer and has a layout of its own to check.
    Send("leaderBoard", JSONObject::array());
    Advance(0.5);
    ExpectAFullFrame(Render("leaderboard-empty"));
    ExpectTextsFit(*client::LeaderboardUI::Inst);
}

}  // namespace
