// The lobby: dashboard routing and buttons, the mode popup, the stake list, the player search popup.
#include "SessionFixture.h"

#include "client/lobby/ModeSelectPopup.h"
#include "client/lobby/PlayerSearching.h"
#include "client/lobby/WagerUI.h"
#include "engine/core/Renderer.h"

namespace clientnet {
namespace {

using client::ModeSelectPopup;
using client::PlayerSearching;
using client::SearchSeat;
using client::UIState;
using client::Varient;
using client::WagerUI;

// A null node or one without text gives an empty string, so a missing label fails the comparison
// instead of crashing the test.
std::string lobby_text(const engine::Node* node) { return node && node->GetText() ? node->GetText()->text : ""; }

class LobbyTest : public SessionTest {
protected:
    void SetUp() override { StartOnDashboard(); }
    bool Click(const std::string& screen, const std::string& button) { return app->GetUIRegistry().Click(screen, button); }
    // Finds the layer again if it was already added, so repeated calls within one test reach the
    // same node and can look up popups opened there earlier.
    engine::Node& TableLayer() {
        if (engine::Node* table = app->ScreensLayer().FindChild("table")) return *table;
        return app->ScreensLayer().AddChild("table");
    }
};

TEST_F(LobbyTest, ModePopupSendsAFreeTableRequestWithTheChosenRules) {
    // When sends is false, the loop stops before rounds and jokers are compared with a request.
    struct Case {
        std::vector<std::pair<std::string, std::string>> clicks;   // (screen, button), in order
        bool sends;
        int rounds;
        bool jokers;
    };
    // "quick" leads to 1 round and "playnow" to 5, while the popup's button decides the jokers.
    // The last case opens with "quick", closes, and opens again with "playnow": the 5 shows that
    // the round count of the abandoned popup is not kept.
    const Case cases[] = {
        {{{"Dashboard", "quick"}, {"ModeSelectPopup", "classic"}}, true, 1, false},
        {{{"Dashboard", "playnow"}, {"ModeSelectPopup", "joker"}}, true, 5, true},
        {{{"Dashboard", "playnow"}, {"ModeSelectPopup", "close"}}, false, 0, false},
        {{{"Dashboard", "quick"}, {"ModeSelectPopup", "close"}, {"Dashboard", "playnow"}, {"ModeSelectPopup", "classic"}}, true, 5, false},
    };
    for (const Case& c : cases) {
        // Gives each case its own number in failure output: the first has two clicks, sends and
        // plays 1 round, so 20 + 1 + 100 = 121. The others give 521, 20 and 541.
        SCOPED_TRACE(c.clicks.size() * 10 + (c.sends ? 1 : 0) + c.rounds * 100);
        // The cases share one session, so requests recorded by the case before must be dropped for
        // the count below to hold.
        socket->emitted.clear();
        // A stake other than zero is put in place first, so that the 0.0 expected in the request
        // shows it does not come from here.
        gs()._tableInfo.boot_amount = 10;
        for (const auto& [screen, button] : c.clicks) {
            ASSERT_TRUE(Click(screen, button)) << screen << " " << button;
            Advance(0.6);   // buttons wait for the opening animation
        }
        auto sent = Requests("selectTableAndJoin");
        ASSERT_EQ(sent.size(), c.sends ? 1u : 0u);
        EXPECT_EQ(ModeSelectPopup::Inst, nullptr);
        if (!c.sends) continue;
        const OrderedJSON& data = sent[0]["data"];
        // Compared as a vector, so the order of the names counts as well as their presence.
        EXPECT_EQ(Keys(data), (std::vector<std::string>{"bv", "gameType", "joker_deuces", "spades_deuce", "totalRound"}));
        // The type is checked apart from the value because JSON numbers compare by value: an
        // integer 0 would also equal 0.0. Here bv must be a float and totalRound an integer.
        EXPECT_TRUE(data["bv"].is_number_float());
        EXPECT_EQ(data["bv"], 0.0);
        EXPECT_EQ(data["gameType"], "solo");
        EXPECT_EQ(data["joker_deuces"], c.jokers);
        EXPECT_EQ(data["spades_deuce"], c.jokers);
        EXPECT_TRUE(data["totalRound"].is_number_integer());
        EXPECT_EQ(data["totalRound"], c.rounds);
        EXPECT_EQ(gs()._tableInfo._varient, Varient::solo);
    }
}

// The same click is made twice, one frame after opening and again once the animation is over.
// Exactly one request at the end shows that the early click was dropped, not queued for later.
TEST_F(LobbyTest, PopupButtonsWaitForTheOpeningAnimation) {
    Click("Dashboard", "playnow");
    Frames(1);
    Click("ModeSelectPopup", "classic");
    EXPECT_TRUE(Requests().empty());
    Advance(0.6);
    Click("ModeSelectPopup", "classic");
    EXPECT_EQ(Requests("selectTableAndJoin").size(), 1u);
    EXPECT_TRUE(preloader().IsShown());
}

TEST_F(LobbyTest, StakeRowSendsItsStakeAndRoundsWithTheTabsRules) {
    // The third entry has neither stake nor name, so its row must fall back to "0" and "-". The
    // second shows the large-number format: 2500000 divided by 100000, one lac, is "25.00 Lac".
    Receive(Ok("tableList", {{{"bv", 100}, {"round", 3}, {"name", "Bronze"}}, {{"bv", 2500000}, {"round", 5}, {"name", "Gold"}}, {{"round", 1}}}));
    ASSERT_TRUE(Click("Dashboard", "playontable"));
    Advance(0.5);
    ASSERT_NE(WagerUI::Inst, nullptr);
    JSONObject state = WagerUI::Inst->AutomationState();
    ASSERT_EQ(state["rows"].size(), 3u);
    EXPECT_EQ(state["rows"][0]["name"], "Bronze");
    EXPECT_EQ(state["rows"][1]["stake"], "25.00 Lac");
    EXPECT_EQ(state["rows"][2]["name"], "-");
    EXPECT_EQ(state["rows"][2]["stake"], "0");

    struct Case {
        const char* tab;
        const char* round;
        const char* row;
        double bv;
        double rounds;
        bool jokers;
    };
    // The expected stake and rounds are those the table list gave the row: row1 has 2500000 and 5,
    // row0 has 100 and 3, and row2 has no stake, so 0, with 1 round. The jokers follow the tab, on
    // for tab1 and off for tab0.
    const Case cases[] = {
        {"tab1", "round3", "row1", 2500000.0, 5.0, true},
        {"tab0", "round1", "row0", 100.0, 3.0, false},
        {"tab1", "round0", "row2", 0.0, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        socket->emitted.clear();
        // The first case finds the list still open from the checks above. Later ones must reopen
        // it, since sending closes it; the rows come back without a new tableList message.
        if (!WagerUI::Inst) {
            Click("Dashboard", "playontable");
            Advance(0.5);
        }
        ASSERT_TRUE(Click("WagerUI", c.tab));
        ASSERT_TRUE(Click("WagerUI", c.round));
        ASSERT_TRUE(Click("WagerUI", c.row));
        auto sent = Requests("selectTableAndJoin");
        ASSERT_EQ(sent.size(), 1u);
        const OrderedJSON& data = sent[0]["data"];
        EXPECT_EQ(Keys(data), (std::vector<std::string>{"bv", "gameType", "joker_deuces", "spades_deuce", "totalRound"}));
        EXPECT_TRUE(data["bv"].is_number_float());
        // Unlike the mode popup's request, which carries an integer here, a stake row sends its
        // rounds as a float.
        EXPECT_TRUE(data["totalRound"].is_number_float());
        EXPECT_EQ(data["bv"], c.bv);
        EXPECT_EQ(data["totalRound"], c.rounds);
        EXPECT_EQ(data["joker_deuces"], c.jokers);
        EXPECT_EQ(data["spades_deuce"], c.jokers);
        EXPECT_EQ(data["gameType"], "solo");
        EXPECT_EQ(WagerUI::Inst, nullptr);   // the list closes after sending
        Advance(0.5);
        // Inst is already null right after the click, but the node is looked for only after half a
        // second, when the closing has had time to finish.
        EXPECT_EQ(dashboard().popupParent->FindChild("WagerUI"), nullptr);
    }
}

TEST_F(LobbyTest, StakeListWithoutATableListIsEmptyAndCloses) {
    Click("Dashboard", "playontable");
    Advance(0.5);
    EXPECT_TRUE(WagerUI::Inst->Rows().empty());
    Click("WagerUI", "close");
    EXPECT_EQ(WagerUI::Inst, nullptr);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(LobbyTest, DashboardButtonsSendTheirRequests) {
    // Gives the profile request a known user id to carry.
    gs()._myDetail._id = "u1";
    Click("Dashboard", "profile");
    Click("Dashboard", "leaderboard");
    Click("Dashboard", "buddies");
    EXPECT_EQ(RequestNames(), (std::vector<std::string>{"userProfile", "leaderBoard", "buddyList"}));
    EXPECT_EQ(Requests("userProfile")[0]["data"], (OrderedJSON{{"userId", "u1"}}));
    EXPECT_EQ(Requests("leaderBoard")[0]["data"], OrderedJSON::object());
    EXPECT_TRUE(preloader().IsShown());
    // No answer to the requests is ever delivered, so this checks that the preloader goes away by
    // itself within 10.1 seconds.
    Advance(10.1);
    EXPECT_FALSE(preloader().IsShown());

    Click("Dashboard", "tournament");
    EXPECT_EQ(fake_device->Toasts().back().text, "Tournament Coming Soon");
    Click("Dashboard", "share");
    ASSERT_EQ(fake_device->shares.size(), 1u);
    EXPECT_EQ(fake_device->shares[0].subject, "Spades1.0");
    EXPECT_EQ(fake_device->shares[0].text, gs()._shareTxt + gs().androidAppLink);
    EXPECT_EQ(fake_device->shares[0].file, gs().GameIconPath);
    Click("Dashboard", "rate");
    Click("Dashboard", "fblike");
    EXPECT_EQ(fake_device->opened_urls, (std::vector<std::string>{gs().androidAppLink, gs().FBPageURL}));
    // Drops the three requests from above, so the final check covers only the buttons in the loop.
    // The result of Click is not looked at there, which lets a made-up name stand in the list too.
    socket->emitted.clear();
    for (const char* later : {"help", "setting", "freechips", "spectate", "collect", "private", "nonsense"}) Click("Dashboard", later);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(LobbyTest, RoutingShowsOneScreenAndTheTableRouteLeavesTheDashboard) {
    EXPECT_TRUE(dashboard().IsShown());
    EXPECT_FALSE(login().IsShown());
    // The preloader is put up first so that finding it hidden after LoadSuccessPlay() proves that
    // the call took it down.
    preloader().EnablePreloader(1.5f, "");
    dashboard().LoadSuccessPlay();
    EXPECT_FALSE(preloader().IsShown());
    EXPECT_FALSE(dashboard().IsShown());
    EXPECT_EQ(gs().lastOpenedScreen, "PlayUI");
    client::GS::OpenScreenUI("Dashboard");
    EXPECT_TRUE(dashboard().IsShown());
    EXPECT_EQ(gs().currentState, UIState::Dashboard);
    EXPECT_EQ(dashboard().CarouselIndex(), 1);
}

TEST_F(LobbyTest, SearchPopupFillsAndFreesSlotsAndClosesWhenTold) {
    gs().isMusic = true;
    // Forgets what was played while the session started; the popup's own sound must then be the
    // only one recorded.
    audio->ClearRecord();
    // Seats 0, 1 and 3 are taken and 2 is left out, so both slot states can be checked in one
    // popup. Varient::normal selects the partner layout.
    PlayerSearching& popup = PlayerSearching::Open(TableLayer(), Varient::normal,
                                                   {{0, "alice", "3"}, {1, "bot-1", "http://pics/b.png"}, {3, "carol", ""}});
    EXPECT_EQ(PlayerSearching::Inst, &popup);
    EXPECT_FALSE(popup.IsSolo());
    EXPECT_TRUE(popup.partnerPlayerObj->Active());
    EXPECT_FALSE(popup.soloPlayerObj->Active());
    EXPECT_TRUE(audio->MusicMuted());
    EXPECT_EQ(Sounds(), std::vector<std::string>{"sfx5"});
    for (int pos : {0, 1, 3}) EXPECT_FALSE(popup.Slot(pos)->IsSearching()) << pos;
    EXPECT_TRUE(popup.Slot(2)->IsSearching());
    EXPECT_EQ(lobby_text(popup.Slot(2)->NameText), "Searching..");
    EXPECT_EQ(lobby_text(popup.Slot(3)->NameText), "carol");

    popup.AddPlayer({2, "dave", ""});
    EXPECT_FALSE(popup.Slot(2)->IsSearching());
    popup.LeaveUser(1);
    EXPECT_TRUE(popup.Slot(1)->IsSearching());
    EXPECT_EQ(lobby_text(popup.Slot(1)->NameText), "Searching..");
    popup.AddPlayer({7, "nobody", ""});   // outside the table: ignored

    popup.closeScreen();
    EXPECT_EQ(PlayerSearching::Inst, nullptr);
    // The popup's buttons stop answering as soon as it is closed, before its node is gone; the
    // node is checked only after a further 0.6 seconds.
    EXPECT_FALSE(app->GetUIRegistry().Click("PlayerSearchingUI", "invite"));
    Advance(0.6);
    EXPECT_EQ(TableLayer().FindChild("PlayerSearchingUI"), nullptr);
    EXPECT_EQ(audio->StoppedSources(), std::vector<std::string>{"searching"});
}

TEST_F(LobbyTest, SearchPopupUsesTheSoloLayoutOnlyForSoloAndLeavesTheMusicAloneWhenOff) {
    gs().isMusic = false;
    // Starts from unmuted music, so that a popup muting it despite isMusic being off would be
    // noticed.
    audio->SetMusicMuted(false);
    audio->ClearRecord();
    PlayerSearching& popup = PlayerSearching::Open(TableLayer(), Varient::solo, {});
    EXPECT_TRUE(popup.IsSolo());
    EXPECT_TRUE(popup.soloPlayerObj->Active());
    EXPECT_FALSE(audio->MusicMuted());
    for (const auto& played : audio->Played()) EXPECT_NE(played.source, "searching");
    // With an empty seat list, all four slots stay in the searching state.
    for (int pos = 0; pos < 4; ++pos) EXPECT_TRUE(popup.Slot(pos)->IsSearching());
}

TEST_F(LobbyTest, SearchPopupButtons) {
    PlayerSearching::Open(TableLayer(), Varient::normal, {{0, "alice", ""}});
    Advance(0.6);
    // Inviting sends its request and leaves the popup open, which the next line checks; closing
    // then sends leaveTable and clears Inst. The order of the two clicks therefore matters.
    ASSERT_TRUE(Click("PlayerSearchingUI", "invite"));
    EXPECT_NE(PlayerSearching::Inst, nullptr);
    ASSERT_TRUE(Click("PlayerSearchingUI", "close"));
    EXPECT_EQ(RequestNames(), (std::vector<std::string>{"buddyListForWatch", "leaveTable"}));
    EXPECT_EQ(Requests("leaveTable")[0]["data"], OrderedJSON::object());
    EXPECT_TRUE(preloader().IsShown());
    EXPECT_EQ(PlayerSearching::Inst, nullptr);
}

TEST_F(LobbyTest, SearchingStripRunsPerFrameAndWraps) {
    PlayerSearching& popup = PlayerSearching::Open(TableLayer(), Varient::normal, {});
    // The cast yields null if the slot holds another kind of object, hence the assertion before
    // the strip is used.
    auto* strip = dynamic_cast<client::SearchingMeterAnim*>(popup.Slot(2)->SearchingObj);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->MeterObj->ChildCount(), 25u);
    EXPECT_EQ(strip->MeterObj->Child(24).GetImage()->picture, "avatar-0");
    Advance(1.1);   // the strip starts after a random delay below 1 s
    ASSERT_TRUE(strip->isStart);
    const float before = strip->y;
    Frames(3);
    // The strip moves by a fixed step per frame, not by elapsed time: three frames lower y by
    // three times speed. This counts on no wrap happening within those frames.
    EXPECT_FLOAT_EQ(strip->y, before - 3 * strip->speed);
    // Half a step before the end, so the next frame would carry y to endPos - speed / 2. Having
    // passed the end, it must land exactly on startPos.
    strip->y = strip->endPos + strip->speed / 2;
    Frames(1);
    EXPECT_FLOAT_EQ(strip->y, strip->startPos);
    // Moved away from the start by hand, so that the reset after the slot is filled can be told
    // from a strip that had not moved.
    strip->y = strip->startPos - 100.0f;
    popup.AddPlayer({2, "dave", ""});   // the strip is hidden: back to its start
    Frames(1);
    EXPECT_FLOAT_EQ(strip->y, strip->startPos);
}

TEST_F(LobbyTest, ScreensAreLaidOutInsideTheReferenceCanvas) {
    // World coordinates have their origin at the canvas centre, so each axis runs from minus half
    // to plus half the reference size. Only the node's position is tested, not its width or
    // height.
    auto inside = [](const engine::Node& node) {
        const engine::Vec2 p = node.WorldPosition();
        return std::abs(p.x) <= engine::kReferenceWidth / 2 && std::abs(p.y) <= engine::kReferenceHeight / 2;
    };
    // The dashboard's figures at the top, its cards across the middle, each card a button inside the canvas.
    EXPECT_GT(dashboard()._userChip->WorldPosition().y, 200.0f);
    EXPECT_GT(dashboard()._userName->WorldPosition().y, 200.0f);
    for (const char* mode : client::DashboardUI::kPlayModes) {
        engine::Node* card = dashboard()._centerScroll->FindDescendant(mode);
        ASSERT_NE(card, nullptr) << mode;
        EXPECT_TRUE(inside(*card)) << mode;
        EXPECT_LT(std::abs(card->WorldPosition().y), 150.0f) << mode;
    }
    // The login buttons centred.
    for (const char* name : {"guest", "facebook", "google"}) {
        // The dashboard is the screen showing at this point; the login nodes can still be found
        // and measured while hidden. An x of 0 is the middle of the canvas.
        engine::Node* button = login().GetNode().FindDescendant(name);
        ASSERT_NE(button, nullptr);
        EXPECT_FLOAT_EQ(button->WorldPosition().x, 0.0f) << name;
        EXPECT_TRUE(inside(*button)) << name;
    }
}

}  // namespace
}  // namespace clientnet
