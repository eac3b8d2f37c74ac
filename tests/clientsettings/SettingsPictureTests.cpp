// The settings area drawn offscreen with the real art: the settings screen, a help page, the feedback
// form, the update prompt and the table in each of its styles. Checked mechanically (the frame's size,
// not blank, every named picture drawn, the table's cloth different in each style); with
// SPADES_SNAPSHOT_DIR set the frames are also written there as PNG files, for a person to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "client/settings/DownloadPopup.h"
#include "client/settings/HelpUI.h"
#include "client/settings/RateUI.h"
#include "client/settings/SettingUI.h"
#include "tests/clientnet/SessionFixture.h"
#include "tests/support/PictureTest.h"
#include "client/settings/InstallSettings.h"
#include "client/table/InstallTable.h"
#include "client/table/PlayUI.h"

namespace clientsettings {
namespace {

using engine::Bitmap;
using engine::Rgba8;
using client::JSONObject;

class SettingsPictureTest : public testsupport::PictureTest<clientnet::SessionTest> {
protected:
    void SetUp() override {
        client::Settings settings;
        settings.isDirect = true;
        Make(std::move(settings));
        client::InstallTable(*app);
        client::SettingsOptions options;
        options.social = std::make_unique<client::FakeSocialNetwork>();
        options.notifier = std::make_unique<engine::FakeNotifier>();
        client::InstallSettings(*app, std::move(options));
        Advance(2.1);
        app->GetUIRegistry().Click("LoginUI", "guest");
        Frames();
        Receive(clientnet::LoginAnswer({{"_id", "u1"}, {"userName", "Riley"}, {"chips", 125000}, {"pp", "7"}, {"ult", "guest"}}));
        Advance(1.0);
    }

    Bitmap Render(const std::string& name) { return PictureTest::Render(app->GetEngine().Root(), name); }
};

TEST_F(SettingsPictureTest, SettingsHelpFeedbackAndUpdate) {
    dashboard().OnDashboardBtnClick("setting");
    Advance(0.6);
    app->GetUIRegistry().Click("SettingUI", "music");
    app->GetUIRegistry().Click("SettingUI", "table1");
    ExpectAFullFrame(Render("settings"));
    app->GetUIRegistry().Click("SettingUI", "close");
    Advance(0.6);

    dashboard().OnDashboardBtnClick("help");
    Advance(0.6);
    for (int page = 1; page <= 4; ++page) {
        ExpectAFullFrame(Render("help-page-" + std::to_string(page)));
        app->GetUIRegistry().Click("HelpUI", "next");
        Advance(0.4);
    }
    app->GetUIRegistry().Click("HelpUI", "close");
    Advance(0.6);

    client::RateUI& form = client::RateUI::Open(*dashboard().popupParent);
    form.Init(false);
    Advance(0.6);
    app->GetUIRegistry().Click("RateUI", "star4");
    form.SetFeedbackText("The blue table is lovely, more variants please!");
    ExpectAFullFrame(Render("rate-form"));
    form.CloseUI();
    Advance(0.6);

    client::DownloadPopup::Open(app->ScreensLayer(), "1.10");
    Advance(0.6);
    ExpectAFullFrame(Render("update-prompt"));
}

TEST_F(SettingsPictureTest, TheTableInEachStyle) {
    JSONObject pi = JSONObject::array();
    const char* names[] = {"Riley", "Ben", "Cat", "Dan"};
    for (int si = 0; si < 4; ++si) {
        pi.push_back({{"_id", si == 0 ? "u1" : "robot-" + std::to_string(si)}, {"si", si}, {"name", names[si]},
                      {"pp", std::to_string(si * 5)}, {"chips", 5000}, {"isRobot", si != 0}});
    }
    Receive(clientnet::Ok("GT", {{"_id", "t1"}, {"tblBootedAmount", 100}, {"gameType", "normal"}, {"round", 1}, {"totalRound", 5},
                                 {"pi", pi}, {"userPoint", JSONObject::array()}, {"tst", ""}}));
    Advance(1.0);
    ASSERT_EQ(gs().currentState, client::UIState::Play);
    std::set<int> cloths;
    for (int style = 0; style < 3; ++style) {
        gs().GetPrefs().SetInt("tableSelect", style);
        client::PlayUI::Inst->ApplyTableStyle();
        client::PlayUI::Inst->deckCardRef[4]->scale = engine::Vec3::One();   // the deck, to show the back
        const Bitmap frame = Render("table-style-" + std::to_string(style));
        ExpectAFullFrame(frame);
        // The cloth beside the middle of the table.
        const Rgba8 cloth = frame.At(640 - 300, 360 + 40);
        cloths.insert(cloth.r << 16 | cloth.g << 8 | cloth.b);
    }
    EXPECT_EQ(cloths.size(), 3u) << "the styles do not draw different cloths";
}

}  // namespace
}  // namespace clientsettings
