// The settings area drawn offscreen with the real art: the settings screen, a help page, the feedback
// form, the update prompt and the table in each of its styles. Checked mechanically (the frame's size,
// not blank, every named picture drawn, the table's cloth different in each style); with
// SPADES_SNAPSHOT_DIR set the frames are also written there as PNG files, for a person to look at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "client/art/Art.h"
#include "client/settings/DownloadPopup.h"
#include "client/settings/HelpUI.h"
#include "client/settings/RateUI.h"
#include "client/settings/SettingUI.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "tests/clientnet/SessionFixture.h"
#include "client/settings/InstallSettings.h"
#include "client/table/InstallTable.h"
#include "client/table/PlayUI.h"

namespace clientsettings {
namespace {

using engine::Bitmap;
using engine::Rgba8;
using client::JSONObject;

class SettingsPictureTest : public clientnet::SessionTest {
protected:
    static void SetUpTestSuite() {
        fonts_ = new engine::FontLibrary();
        pictures_ = new engine::Pictures();
        client::art::DrawAll(*pictures_, *fonts_);
    }
    static void TearDownTestSuite() {
        delete pictures_;
        delete fonts_;
    }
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

    Bitmap Render(const std::string& name) {
        engine::OffscreenRenderer offscreen(*pictures_, *fonts_);
        offscreen.Render(app->GetEngine().Root(), {});
        missing_ = offscreen.LastStats().missing_pictures;
        if (const char* out = std::getenv("SPADES_SNAPSHOT_DIR")) {
            std::string why;
            EXPECT_TRUE(offscreen.SavePng(std::filesystem::path(out) / (name + ".png"), &why)) << why;
        }
        return offscreen.Capture();
    }
    static std::size_t DistinctColours(const Bitmap& frame) {
        std::set<int> colours;
        for (int y = 0; y < frame.Height(); y += 3)
            for (int x = 0; x < frame.Width(); x += 3) {
                const Rgba8 p = frame.At(x, y);
                colours.insert((p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3));
            }
        return colours.size();
    }
    void ExpectAFullFrame(const Bitmap& frame) {
        EXPECT_EQ(frame.Width(), 1280);
        EXPECT_EQ(frame.Height(), 720);
        EXPECT_GT(DistinctColours(frame), 12u);
        EXPECT_EQ(missing_, 0u) << "a screen names a picture the art does not draw";
    }

    static engine::FontLibrary* fonts_;
    static engine::Pictures* pictures_;
    std::size_t missing_ = 0;
};

engine::FontLibrary* SettingsPictureTest::fonts_ = nullptr;
engine::Pictures* SettingsPictureTest::pictures_ = nullptr;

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
