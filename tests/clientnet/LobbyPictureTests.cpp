// The lobby's pictures with a running picture service: the dashboard's own picture (built-in, or fetched
// from the game server's picture route on 127.0.0.1), the player-search slots, the server's background.
#include "SessionFixture.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "client/lobby/PlayerSearching.h"
#include "client/profile/IMGLoader.h"
#include "client/profile/PictureService.h"
#include "engine/core/Bitmap.h"
#include "engine/core/Pictures.h"
#include "server/net/IoPool.h"
#include "server/net/SocketIoServer.h"

namespace clientnet {
namespace {

namespace fs = std::filesystem;

using client::IMGLoader;
using client::PlayerSearching;
using client::Varient;

// The game server's transport with nothing but its picture route: GET /images/... from `images`.
class ImageServer {
public:
    explicit ImageServer(const fs::path& images) {
        server::SocketIoServerOptions options;
        options.host = "127.0.0.1";
        options.port = 0;
        options.net.threads = 1;
        options.images_dir = images;
        pool_ = std::make_unique<server::IoPool>(1);
        transport_ = std::make_unique<server::SocketIoServer>(pool_->Context(), std::move(options));
        std::string error;
        started_ = transport_->Start(&error);
        EXPECT_TRUE(started_) << error;
        pool_->Start();
    }
    ~ImageServer() {
        transport_->Stop();
        pool_->Stop();
        pool_->Join();
    }
    bool Started() const { return started_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(transport_->Port()) + "/images/"; }

private:
    std::unique_ptr<server::IoPool> pool_;
    std::unique_ptr<server::SocketIoServer> transport_;
    bool started_ = false;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LobbyPictureTest : public SessionTest {
protected:
    void SetUp() override {
        images = files.Path() / "images";
        fs::create_directories(images / "uploads");
        WritePng(images / "uploads" / "me.png", 24, 12, kOrange);
        server_ = std::make_unique<ImageServer>(images);
        ASSERT_TRUE(server_->Started());
    }
    void TearDown() override {
        app.reset();
        server_.reset();
    }

    static void WritePng(const fs::path& file, int width, int height, engine::Rgba8 colour) {
        std::string why;
        ASSERT_TRUE(engine::SavePng(engine::Bitmap(width, height, colour), file, &why)) << why;
    }
    std::string PngBytes(int width, int height, engine::Rgba8 colour) {
        const fs::path file = files.Path() / ("picture-" + std::to_string(++made_) + ".png");
        WritePng(file, width, height, colour);
        return ReadFile(file);
    }

    // Direct start with a picture service downloading over HTTP from the local server as the selected
    // set's image base, then a guest login answered with the picture reference `pp`.
    void LoginWithPicture(const std::string& pp) {
        client::Settings settings;
        settings.isDirect = true;
        settings._uploadImgpaths = {server_->Base(), server_->Base(), server_->Base()};
        Make(std::move(settings));
        service = &app->Add<client::PictureService>(gs());
        Advance(2.1);
        ASSERT_TRUE(socket->IsConnected());
        app->GetUIRegistry().Click("LoginUI", "guest");
        Frames();
        Receive(LoginAnswer({{"_id", "u1"}, {"userName", "alice"}, {"chips", 2500}, {"pp", pp}}));
        ASSERT_EQ(gs().currentState, client::UIState::Dashboard);
    }

    // Runs frames until the widget's download has ended, for at most 10 s of wall time.
    bool FinishDownload(const IMGLoader& widget) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (widget.Downloading()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Frames that move no clock: the download runs on its own thread, and however long it
            // takes in wall time, no timer of the client (heartbeats, time-outs) may fire meanwhile.
            app->GetLoop().Frame(0);
            std::this_thread::yield();
        }
        return true;
    }

    const engine::Picture* Shown(const std::string& key) { return service->Registry().Find(key); }
    int Started() { return service->AutomationState()["started"].get<int>(); }
    IMGLoader& ProfilePic() { return *dashboard().profilePic; }
    std::string Background() { return dashboard().BG->GetImage()->picture; }

    static constexpr engine::Rgba8 kOrange{255, 128, 0, 255};
    TempDir files;   // the served pictures; apart from the app's data folder
    fs::path images;
    std::unique_ptr<ImageServer> server_;
    client::PictureService* service = nullptr;
    int made_ = 0;
};

TEST_F(LobbyPictureTest, ANumberShowsItsBuiltInAvatarWithoutADownload) {
    LoginWithPicture("7");
    EXPECT_EQ(ProfilePic().icon->picture, "avatar-7");
    EXPECT_EQ(dashboard().AutomationState()["profilePic"], "avatar-7");
    EXPECT_EQ(Started(), 0);
    EXPECT_EQ(ProfilePic().LastRequestedUrl(), "");
    EXPECT_FALSE(ProfilePic().preloader->Active());
}

TEST_F(LobbyPictureTest, AServerPathIsFetchedFromTheImageBaseOnceAndShown) {
    LoginWithPicture("uploads/me.png");
    EXPECT_EQ(ProfilePic().LastRequestedUrl(), server_->Base() + "uploads/me.png");
    ASSERT_TRUE(FinishDownload(ProfilePic()));
    const std::string key = ProfilePic().icon->picture;
    const engine::Picture* shown = Shown(key);
    ASSERT_NE(shown, nullptr) << key;
    EXPECT_EQ(shown->bitmap.Width(), 24);
    EXPECT_EQ(shown->bitmap.Height(), 12);
    EXPECT_EQ(shown->bitmap.At(3, 3), kOrange);
    EXPECT_EQ(Started(), 1);

    // A chip change refreshes the figures; the picture already shown is not fetched again.
    Receive({{"en", "UC"}, {"status", "success"}, {"data", {{"chips", 9000}}}});
    ASSERT_EQ(gs()._myDetail.chips, 9000);
    EXPECT_EQ(Started(), 1);
    EXPECT_FALSE(ProfilePic().Downloading());
    EXPECT_EQ(ProfilePic().icon->picture, key);

    // Routed back to the dashboard: still the same picture, no new download.
    client::GS::OpenScreenUI("Dashboard");
    Frames();
    EXPECT_EQ(Started(), 1);
    EXPECT_EQ(ProfilePic().icon->picture, key);
}

TEST_F(LobbyPictureTest, AMissingServerPictureIsAskedForAgainOnTheNextRefresh) {
    LoginWithPicture("uploads/later.png");
    ASSERT_TRUE(FinishDownload(ProfilePic()));
    EXPECT_EQ(ProfilePic().icon->picture, "avatar-default");   // the template stays
    EXPECT_EQ(Started(), 1);

    WritePng(images / "uploads" / "later.png", 16, 16, kOrange);
    Receive({{"en", "UC"}, {"status", "success"}, {"data", {{"chips", 10}}}});
    EXPECT_EQ(Started(), 2);
    ASSERT_TRUE(FinishDownload(ProfilePic()));
    const engine::Picture* shown = Shown(ProfilePic().icon->picture);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->bitmap.Width(), 16);
}

TEST_F(LobbyPictureTest, SearchSlotsShowAvatarsRobotsAndDownloadsAndForgetALeavingPlayer) {
    LoginWithPicture("3");
    PlayerSearching& popup = PlayerSearching::Open(app->ScreensLayer().AddChild("table"), Varient::normal,
                                                   {{0, "alice", "uploads/me.png"}, {1, "robot2", "robot2", true}, {2, "bob", "5"}});
    IMGLoader& first = *popup.Slot(0)->profilePic;
    EXPECT_EQ(popup.Slot(1)->profilePic->icon->picture, "robot");     // a robot's name is not a server path
    EXPECT_EQ(popup.Slot(2)->profilePic->icon->picture, "avatar-5");
    EXPECT_EQ(Started(), 1);
    EXPECT_EQ(first.LastRequestedUrl(), server_->Base() + "uploads/me.png");
    EXPECT_TRUE(first.preloader->Active());
    ASSERT_TRUE(FinishDownload(first));
    const engine::Picture* shown = Shown(first.icon->picture);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->bitmap.At(0, 0), kOrange);
    EXPECT_EQ(service->Registered(), 1u);

    // The seat changes hands: the newcomer without a picture gets the default, not alice's.
    popup.LeaveUser(0);
    popup.AddPlayer({0, "carol", ""});
    EXPECT_EQ(first.icon->picture, "avatar-default");
    EXPECT_EQ(service->Registered(), 0u);
}

TEST_F(LobbyPictureTest, TheServerBackgroundIsShownWhenItDecodesWithinTheLimits) {
    LoginWithPicture("3");
    ASSERT_EQ(Background(), client::DashboardUI::kBuiltinBackground);
    dashboard().SetBackgroundPicture("http://cdn.test/bg.txt", "this is not a picture");
    EXPECT_EQ(Background(), client::DashboardUI::kBuiltinBackground);
    dashboard().SetBackgroundPicture("http://cdn.test/wide.png", PngBytes(2100, 2, kOrange));   // wider than 2048
    EXPECT_EQ(Background(), client::DashboardUI::kBuiltinBackground);
    EXPECT_EQ(service->Registered(), 0u);

    dashboard().SetBackgroundPicture("http://cdn.test/bg.png", PngBytes(32, 18, kOrange));
    const std::string first = Background();
    ASSERT_NE(Shown(first), nullptr) << first;
    EXPECT_EQ(Shown(first)->bitmap.Width(), 32);
    EXPECT_EQ(dashboard().AutomationState()["background"], first);

    // A later file replaces it and frees the first; a bad one after that keeps the one shown.
    dashboard().SetBackgroundPicture("http://cdn.test/bg2.png", PngBytes(40, 20, {0, 0, 255, 255}));
    const std::string second = Background();
    ASSERT_NE(Shown(second), nullptr);
    EXPECT_EQ(Shown(second)->bitmap.Width(), 40);
    EXPECT_EQ(Shown(first), nullptr);
    dashboard().SetBackgroundPicture("http://cdn.test/bad.png", "\x89PNG broken");
    EXPECT_EQ(Background(), second);
    EXPECT_EQ(service->Registered(), 1u);
}

TEST_F(LobbyPictureTest, WithoutAPictureServiceTheBuiltInPicturesStay) {
    StartOnDashboard(JSONObject{{"_id", "u1"}, {"userName", "alice"}, {"chips", 2500}, {"pp", "uploads/me.png"}});
    ASSERT_EQ(client::PictureService::Inst, nullptr);
    EXPECT_EQ(ProfilePic().icon->picture, "avatar-default");
    EXPECT_FALSE(ProfilePic().Downloading());
    dashboard().SetBackgroundPicture("http://cdn.test/bg.png", PngBytes(32, 18, kOrange));
    EXPECT_EQ(Background(), client::DashboardUI::kBuiltinBackground);
}

}  // namespace
}  // namespace clientnet
