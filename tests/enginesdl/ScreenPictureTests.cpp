// The real screens drawn offscreen with the drawn art: the login screen, the dashboard and a table in the
// middle of a trick. Checked mechanically: the frame's size, that it is not blank, that every picture a
// screen names exists, and that the hand's cards stand in their fan slots. With SPADES_SNAPSHOT_DIR set the
// frames are also written there as PNG files, for a person to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "client/ads/InstallAds.h"
#include "client/core/Automation.h"
#include "client/core/ClientApp.h"
#include "client/core/DeviceOverlays.h"
#include "client/core/FakeConnection.h"
#include "client/core/GS.h"
#include "client/events/SessionEvents.h"
#include "client/lobby/DashboardUI.h"
#include "client/lobby/PlayerSearching.h"
#include "client/lobby/WagerUI.h"
#include "client/login/LoginUI.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/PrivateUI.h"
#include "client/lobby/ShareTextDialog.h"
#include "client/lobby/SpectateUI.h"
#include "client/table/CardCell.h"
#include "client/table/InstallPrivateTables.h"
#include "client/table/PlayUI.h"
#include "client/table/TableLayout.h"
#include "client/table/TableRows.h"
#include "engine/core/Device.h"
#include "tests/support/AppPictureTest.h"

namespace {

using client::JSONObject;
using engine::Bitmap;
using engine::Rgba8;
using engine::Vec2;

class ScreenPictureTest : public testsupport::AppPictureTest {
protected:
    void SetUp() override {
        MakeApp();
        app_->Add<client::SessionEvents>(app_->GetGS());
        login_ = &app_->Add<client::LoginUI>(app_->ScreensLayer(), app_->GetGS());
        dashboard_ = &app_->Add<client::DashboardUI>(app_->ScreensLayer(), app_->GetGS());
        play_ = &app_->Add<client::PlayUI>(app_->ScreensLayer(), app_->GetGS(), app_->GetEngine().GetRandom());
        app_->Add<client::TableRows>(*play_, app_->GetGS(), app_->GetDispatcher());
        client::InstallAds(*app_);   // the stand-in networks draw their banner and full-screen ads
        gs()._myDetail._id = "me";
        gs()._myDetail.username = "Riley";
        gs()._myDetail.chips = 125000;
        gs()._myDetail.profilePicUrl = "7";
        gs()._config.STT = 30;
        gs()._config.WNRT = 10;   // the winner screen's countdown
        Advance(1.5);
        // As after start-up: the login screen takes the splash away.
        client::GS::OpenScreenUI("LoginUI");
        Advance(1.0);
    }

    // An interstitial the stand-in shows over the screen (they come at their chances): closed, as a player would.
    void CloseAnyAd() {
        app_->GetAutomation().Handle({{"cmd", "ad"}, {"action", "close"}});
        Advance(0.5);
    }

    static Rgba8 At(const Bitmap& frame, Vec2 world) {
        return frame.At(static_cast<int>(std::floor(world.x + 640.0f)), static_cast<int>(std::floor(360.0f - world.y)));
    }
    static int Distance(Rgba8 a, Rgba8 b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
    // Four seats, the local player in seat 0.
    void SeatFour() {
        JSONObject pi = JSONObject::array();
        const char* names[] = {"Riley", "Ben", "Cat", "Dan"};
        for (int si = 0; si < 4; ++si) {
            pi.push_back({{"_id", si == 0 ? "me" : "robot-" + std::to_string(si)}, {"si", si}, {"name", names[si]},
                          {"pp", std::to_string(si * 5)}, {"chips", 5000 + si * 1200}, {"isRobot", si != 0}});
        }
        Send("GT", {{"_id", "t1"}, {"tblBootedAmount", 100}, {"gameType", "normal"}, {"round", 2}, {"totalRound", 5},
                    {"pi", pi}, {"userPoint", JSONObject::array()}, {"tst", ""}});
    }
    // The deal's seat entries: `hand` for seat 0, hidden cards for the others.
    JSONObject Seats(bool with_bids) const {
        JSONObject seats = JSONObject::array();
        for (int si = 0; si < 4; ++si) {
            JSONObject cards = JSONObject::array();
            for (const std::string& c : kHand) cards.push_back(si == 0 ? c : "U");
            JSONObject seat = {{"si", si}, {"cards", cards}};
            if (with_bids) {
                seat["bid"] = 3;
                seat["handWon"] = si == 1 ? 1 : 0;
            }
            seats.push_back(seat);
        }
        return seats;
    }

    inline static const std::vector<std::string> kHand = {"l-2", "l-9", "l-14", "c-3", "c-7", "c-11", "f-4",
                                                          "f-8", "f-13", "k-3", "k-6", "k-10", "k-14"};
    client::LoginUI* login_ = nullptr;
    client::DashboardUI* dashboard_ = nullptr;
    client::PlayUI* play_ = nullptr;
};

// Pixels of `frame` inside the world box `box` that differ from `reference` by more than `threshold`.
static int ChangedPixels(const Bitmap& frame, const Bitmap& reference, engine::Rect box, int threshold = 40) {
    int changed = 0;
    for (int y = static_cast<int>(360.0f - box.max.y); y < static_cast<int>(360.0f - box.min.y); ++y)
        for (int x = static_cast<int>(box.min.x + 640.0f); x < static_cast<int>(box.max.x + 640.0f); ++x) {
            const Rgba8 a = frame.At(x, y), b = reference.At(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > threshold) ++changed;
        }
    return changed;
}

TEST_F(ScreenPictureTest, LoginScreen) {
    const Bitmap frame = Render("login");
    ExpectAFullFrame(frame);
}

// A toast shows as a dark strip near the bottom with its text, over the screen; a dialog over everything.
TEST_F(ScreenPictureTest, ToastAndDialogAreDrawn) {
    client::GS::OpenScreenUI("Dashboard");
    Advance(1.0);
    const Bitmap plain = Render("dashboard-before-toast");
    gs().ShowToastMsg("Tournament Coming Soon", 2);
    Advance(0.5);
    const Bitmap with_toast = Render("dashboard-toast");
    const float y = client::DeviceOverlays::kToastY;
    const engine::Rect strip{{-150.0f, y - 20.0f}, {150.0f, y + 20.0f}};
    EXPECT_GT(ChangedPixels(with_toast, plain, strip), 3000) << "the toast is not drawn";
    // Dark strip, light text: both show inside it.
    EXPECT_LT(At(with_toast, {-170.0f, y}).r + 0, 90);
    int light = 0;
    for (float x = -150.0f; x < 150.0f; x += 1.0f) light += At(with_toast, {x, y}).r > 200;
    EXPECT_GT(light, 20) << "the toast's text is not drawn";
    Advance(2.0);
    EXPECT_EQ(ChangedPixels(Render("dashboard-after-toast"), plain, strip), 0) << "the toast did not go";

    gs().OnDialogInfo("Update", "A new version is out.", "OK", nullptr);
    Advance(0.2);
    const Bitmap with_dialog = Render("dashboard-dialog");
    EXPECT_GT(ChangedPixels(with_dialog, plain, {{-280.0f, -140.0f}, {280.0f, 140.0f}}), 50000);
}

TEST_F(ScreenPictureTest, Dashboard) {
    client::GS::OpenScreenUI("Dashboard");
    Advance(1.0);
    const Bitmap frame = Render("dashboard");
    ExpectAFullFrame(frame);
}

TEST_F(ScreenPictureTest, DashboardPopups) {
    for (int i = 0; i < 6; ++i) {
        gs().tableList.push_back({{"name", "Table " + std::to_string(i + 1)}, {"bv", 100 * (i + 1)}, {"round", 3}});
    }
    client::GS::OpenScreenUI("Dashboard");
    Advance(1.0);
    dashboard_->OnPlaymodeClick("playnow");
    Advance(1.0);
    ExpectAFullFrame(Render("dashboard-mode"));
    client::GS::OpenScreenUI("Dashboard");
    Advance(1.0);
    dashboard_->OnPlaymodeClick("playontable");
    Advance(1.0);
    ExpectAFullFrame(Render("dashboard-wager"));
    // More rows than the list shows: the list says so below its lower edge.
    ASSERT_NE(client::WagerUI::Inst, nullptr);
    EXPECT_TRUE(client::WagerUI::Inst->FindDescendant("moreBelow")->ActiveInHierarchy());
}


// The balance's first digit is not under the chip icon, and a label too long for its button stays inside it.
TEST_F(ScreenPictureTest, DashboardTextKeepsToItsBoxes) {
    client::GS::OpenScreenUI("Dashboard");
    Advance(1.0);
    engine::Node* chip_icon = dashboard_->GetNode().FindPath("top/chipIcon");
    ASSERT_NE(chip_icon, nullptr);
    const Bitmap before = Render("dashboard-balance");
    // The balance text drawn alone: where it has ink, the icon must not be.
    engine::Node* chip_text = dashboard_->GetNode().FindPath("top/_userChip");
    ASSERT_NE(chip_text, nullptr);
    chip_icon->SetActive(false);
    const Bitmap without_icon = Render("dashboard-balance-no-icon");
    chip_icon->SetActive(true);
    chip_text->SetActive(false);
    const Bitmap without_text = Render("dashboard-balance-no-text");
    chip_text->SetActive(true);
    const Vec2 icon = chip_icon->WorldPosition();
    const engine::Rect icon_box{{icon.x - 15.0f, icon.y - 15.0f}, {icon.x + 15.0f, icon.y + 15.0f}};
    // Inside the icon's box, the frame with the text equals the frame without it: no digit lies there.
    EXPECT_EQ(ChangedPixels(before, without_text, icon_box), 0);
    EXPECT_GT(ChangedPixels(before, without_icon, icon_box), 100);   // and the icon is drawn

    // A lobby button with a label far longer than it: the label's ink stays within the button.
    engine::Node* profile = dashboard_->GetNode().FindPath("bottom/profile");
    ASSERT_NE(profile, nullptr);
    profile->FindChild("label")->GetText()->text = "A label much longer than its button";
    const Bitmap long_label = Render("dashboard-long-label");
    profile->FindChild("label")->SetActive(false);
    const Bitmap no_label = Render("dashboard-no-label");
    const Vec2 p = profile->WorldPosition();
    const engine::Rect around{{p.x - 120.0f, p.y - 45.0f}, {p.x + 120.0f, p.y + 45.0f}};
    const engine::Rect inside{{p.x - 56.0f, p.y - 36.0f}, {p.x + 56.0f, p.y + 36.0f}};
    const int all = ChangedPixels(long_label, no_label, around);
    EXPECT_GT(all, 50) << "the label is not drawn";
    EXPECT_EQ(all, ChangedPixels(long_label, no_label, inside)) << "the label spills out of its button";
}

// The search popup's rolling avatar strips show only through their boxes.
TEST_F(ScreenPictureTest, SearchPopupStripsStayInTheirBoxes) {
    JSONObject pi = JSONObject::array();
    pi.push_back({{"_id", "me"}, {"si", 0}, {"name", "Riley"}, {"pp", "7"}, {"chips", 5000}, {"isRobot", false}});
    Send("GT", {{"_id", "t1"}, {"tblBootedAmount", 100}, {"gameType", "normal"}, {"round", 1}, {"totalRound", 5},
                {"pi", pi}, {"userPoint", JSONObject::array()}, {"tst", ""}});
    Advance(2.5);
    ASSERT_NE(client::PlayerSearching::Inst, nullptr);
    engine::Node* slot = client::PlayerSearching::Inst->FindPath("popup/partnerPlayerObj/slot1");
    ASSERT_NE(slot, nullptr);
    engine::Node* strip = slot->FindPath("SearchingObj");
    ASSERT_NE(strip, nullptr);
    ASSERT_TRUE(strip->ActiveInHierarchy());
    const Bitmap with_strips = Render("search-popup");
    ExpectAFullFrame(with_strips);
    for (int pos = 1; pos < 4; ++pos) {
        client::PlayerSearching::Inst->FindPath("popup/partnerPlayerObj/slot" + std::to_string(pos) + "/SearchingObj/MeterObj")
            ->SetActive(false);
    }
    const Bitmap without = Render("search-popup-no-strips");
    // Every pixel the strips add lies inside a strip's box.
    int outside = 0, inside = 0;
    std::vector<engine::Rect> boxes;
    for (int pos = 1; pos < 4; ++pos) {
        const engine::Node* s = client::PlayerSearching::Inst->FindPath("popup/partnerPlayerObj/slot" + std::to_string(pos) + "/SearchingObj");
        const Vec2 c = s->WorldPosition();
        boxes.push_back({{c.x - s->size.x / 2 - 1, c.y - s->size.y / 2 - 1}, {c.x + s->size.x / 2 + 1, c.y + s->size.y / 2 + 1}});
    }
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            const Rgba8 a = with_strips.At(x, y), b = without.At(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 40) continue;
            const Vec2 w{x - 640.0f + 0.5f, 360.0f - y - 0.5f};
            bool in = false;
            for (const engine::Rect& box : boxes) in = in || box.Contains(w);
            ++(in ? inside : outside);
        }
    EXPECT_GT(inside, 500) << "the strips are not drawn";
    EXPECT_EQ(outside, 0) << "a strip shows outside its box";
}

TEST_F(ScreenPictureTest, TableDealingThenBidding) {
    SeatFour();
    Send("SDC", {{"round", 2}, {"s", Seats(false)}});
    Advance(3.0);
    ExpectAFullFrame(Render("table-deal"));
    Advance(6.0);
    Send("BTS", {{"nt", 0}, {"timer", 15}});
    Advance(0.5);
    ExpectAFullFrame(Render("table-bid"));
}

TEST_F(ScreenPictureTest, ScoreCardAndWinnerScreen) {
    SeatFour();
    auto points = [](int si, int total) {
        return JSONObject{{"si", si}, {"points", total}, {"bags", 1}, {"total", JSONObject::array({total})}};
    };
    Send("soloroundResult", {{"userPoint", {points(0, 62), points(1, 50), points(2, 62), points(3, 50)}},
                             {"winner", false},
                             {"SCORECARD_TIMER", 5}});
    CloseAnyAd();
    ExpectAFullFrame(Render("table-score"));
    Send("userWinner", {{"user", JSONObject::array({JSONObject{{"si", 0}, {"userWinnerChips", 1500}, {"chips", 9000}},
                                                    JSONObject{{"si", 2}, {"userWinnerChips", 1500}, {"chips", 9000}}})},
                        {"pv", 400}});
    Advance(1.0);
    ExpectAFullFrame(Render("table-winner"));
}

// A press on the felt after a trick shows that trick's four cards for a moment.
TEST_F(ScreenPictureTest, TheLastTrickPeek) {
    SeatFour();
    play_->DealingCard(Seats(true), true, true);
    Advance(0.5);
    const std::pair<int, const char*> plays[] = {{1, "c-5"}, {2, "c-12"}, {3, "c-2"}};
    for (auto [si, card] : plays) Send("throwCard", {{"si", si}, {"card", card}});
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    play_->FindHandCard("c-3")->ThrowCard();
    Send("throwCard", {{"si", 0}, {"card", "c-3"}});
    Send("handWon", {{"si", 2}, {"handWon", 1}});
    Advance(1.5);
    const Bitmap before = Render("table-before-peek");
    app_->GetLoop().GetInput().PointerDown({-300.0f, -110.0f});
    app_->GetLoop().GetInput().PointerUp({-300.0f, -110.0f});
    Advance(0.2);
    const Bitmap peek = Render("table-peek");
    ExpectAFullFrame(peek);
    EXPECT_GT(ChangedPixels(peek, before, {{-140.0f, -100.0f}, {140.0f, 140.0f}}), 20000) << "no peek drawn";
}

TEST_F(ScreenPictureTest, TableInTheMiddleOfATrick) {
    SeatFour();
    play_->DealingCard(Seats(true), true, true);
    Advance(0.5);
    Send("UTS", {{"nt", 1}, {"turnTime", 15}});
    Send("throwCard", {{"si", 1}, {"card", "c-5"}});
    Send("UTS", {{"nt", 2}, {"turnTime", 15}});
    Send("throwCard", {{"si", 2}, {"card", "c-12"}});
    Send("UTS", {{"nt", 0}, {"turnTime", 15}});
    Advance(1.0);
    ASSERT_EQ(play_->UserCards.size(), 13u);

    const Bitmap frame = Render("table");
    ExpectAFullFrame(frame);
    // Diamonds ("c") were led and the hand holds some: on the player's turn only they look playable.
    // A point of each card's face that stays in view in the fan and carries no ink: left of the pips,
    // under the corner index. It shows the card's tint over the face's white.
    auto face = [&](const client::CardCell* view) {
        const Rgba8 p = At(frame, view->LocalToWorld({-38.0f, -24.0f}));
        return p.r + p.g + p.b;
    };
    for (const client::CardCell* view : play_->UserCards) {
        const bool legal = view->_card->card_type == client::CardType::c;
        EXPECT_EQ(view->IsPlayable(), legal) << view->Name();
        if (legal) EXPECT_GT(face(view), 3 * 235) << view->Name() << " looks unplayable";
        else EXPECT_LT(face(view), 3 * 200) << view->Name() << " looks playable";
    }
    // The felt shows where nothing lies: beside the table spots, above the fan.
    const Rgba8 felt = At(frame, {-300.0f, -110.0f});
    for (const client::CardCell* view : play_->UserCards) {
        const Vec2 slot = view->WorldPosition();
        EXPECT_GT(Distance(At(frame, slot), felt), 60) << view->Name() << " is missing from its slot";
    }
    // The two cards played so far lie on their table spots.
    for (int seat : {1, 2}) {
        const Vec2 spot = client::layout::kDeckCardRefs[static_cast<std::size_t>(seat)].XY();
        EXPECT_GT(Distance(At(frame, spot), felt), 60) << "no card on the spot of seat " << seat;
    }
}

TEST_F(ScreenPictureTest, PrivateTableScreenFaces) {
    client::GS::OpenScreenUI("Dashboard");
    Advance(1.0);
    gs()._tableInfo.boot_amount = 150;
    dashboard_->OnPlaymodeClick("private");
    Advance(1.0);
    ASSERT_NE(client::PrivateUI::Inst, nullptr);
    client::PrivateUI& screen = *client::PrivateUI::Inst;
    ExpectAFullFrame(Render("private-main"));
    screen.OnUiClick("create");
    Advance(1.0);
    ExpectAFullFrame(Render("private-create-classic"));
    screen.OnUiClick("tab1");
    screen.OnUiClick("round2");
    Advance(0.5);
    ExpectAFullFrame(Render("private-create-joker"));
    screen.OnUiClick("highDuece");
    Advance(0.5);
    ExpectAFullFrame(Render("private-create-joker-swapped"));
    screen.OnUiClick("privateclose");
    Advance(1.0);
    screen.OnUiClick("join");
    Advance(1.0);
    screen.joinCodeField->GetTextField()->SetText("QW3RTY");
    ExpectAFullFrame(Render("private-join"));
}

TEST_F(ScreenPictureTest, PrivateTableHostPopupAndShareText) {
    client::InstallPrivateTables(*app_, *play_);
    Send("GT", {{"_id", "t1"}, {"tblBootedAmount", 150}, {"gameType", "solo"}, {"round", 1}, {"totalRound", 3},
                {"privateTableCode", "QW3RTY"}, {"ip", 1},
                {"pi", JSONObject::array({{{"_id", "me"}, {"si", 0}, {"name", "Riley"}, {"pp", "7"}, {"chips", 125000}}})},
                {"userPoint", JSONObject::array()}, {"tst", ""}});
    Advance(1.0);
    ExpectAFullFrame(Render("private-host-popup"));
    app_->GetUIRegistry().Click("PlayerInvitationUI", "copy");
    Advance(0.5);
    ASSERT_NE(client::ShareTextDialog::Inst, nullptr);
    ExpectAFullFrame(Render("private-share-text"));
}

TEST_F(ScreenPictureTest, WatcherListAndTheWatchPopup) {
    client::InstallPrivateTables(*app_, *play_);
    SeatFour();
    Advance(1.0);
    play_->OnUIClick("viewer");
    Send("WatchingModeUserList", JSONObject::array({{{"userName", "Guest1042"}}, {{"userName", "Morgan the Magnificent Spectator"}},
                                                    {{"userName", "Sam"}}}));
    Advance(1.0);
    ExpectAFullFrame(Render("table-viewers"));
    app_->GetUIRegistry().Click("ViewerUI", "close");
    Advance(0.5);
    play_->OnUIClick("viewer");
    Send("WatchingModeUserList", JSONObject::array());
    Advance(1.0);
    ExpectAFullFrame(Render("table-viewers-empty"));

    JSONObject pi = JSONObject::array();
    for (int si = 0; si < 4; ++si) pi.push_back({{"_id", "p" + std::to_string(si)}, {"si", si}, {"name", "Player " + std::to_string(si)}, {"pp", "3"}, {"chips", 5000}});
    Send("GT", {{"_id", "t2"}, {"tblBootedAmount", 100}, {"gameType", "normal"}, {"round", 1}, {"totalRound", 5}, {"pi", pi},
                {"userPoint", JSONObject::array()}, {"tst", ""}});
    Advance(2.5);
    ExpectAFullFrame(Render("table-watching"));

    client::GS::OpenScreenUI("Dashboard");
    Advance(1.0);
    dashboard_->OnDashboardBtnClick("spectate");
    Advance(1.0);
    ASSERT_NE(client::SpectateUI::Inst, nullptr);
    client::SpectateUI::Inst->spectateField->GetTextField()->SetText("Guest1042");
    ExpectAFullFrame(Render("spectate"));
}

}  // namespace
