// The widget against the game server's own picture route on 127.0.0.1, through the engine's HTTP client.

#include <thread>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "PictureFixture.h"
#include "server/net/IoPool.h"
#include "server/net/SocketIoServer.h"

namespace profiletest {
namespace {

namespace fs = std::filesystem;

// Runs the server on its own one-thread pool for the lifetime of the object. The pool is declared
// first because the transport uses its context, and members are destroyed in reverse order.
class ImageServer {
public:
    explicit ImageServer(const fs::path& images) {
        server::SocketIoServerOptions options;
        options.host = "127.0.0.1";
        // Port 0 lets the system pick a free port; Base() asks the transport for the real number,
        // so it is meaningful only after a successful Start.
        options.port = 0;
        options.net.threads = 1;
        options.net.image_max_bytes = 16u << 20;   // serves more than the client accepts
        options.images_dir = images;
        pool_ = std::make_unique<server::IoPool>(1);
        transport_ = std::make_unique<server::SocketIoServer>(pool_->Context(), std::move(options));
        std::string error;
        started_ = transport_->Start(&error);
        // ASSERT_TRUE cannot be used in a constructor, so the result is also kept in started_ for
        // SetUp to stop on.
        EXPECT_TRUE(started_) << error;
        pool_->Start();
    }
    ~ImageServer() {
        // The transport stops while the pool still exists, and Join waits for the pool's thread
        // before the members go.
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

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the server is asked for them.
    std::ofstream(path, std::ios::binary) << bytes;
}

class HttpPictureTest : public PictureTest {
protected:
    void SetUp() override {
        images = dir.Path() / "images";
        Write(images / "uploads" / "a b.png", EncodePng(24, 12, {255, 128, 0, 255}));
        Write(images / "uploads" / "photo.jpg", EncodeJpeg(20, 20, {0, 0, 250, 255}));
        Write(images / "junk.png", "this is not a picture");
        Write(images / "huge.png", EncodePng(8, 8, {0, 0, 0, 255}) + std::string(5u << 20, '\0'));   // 5 MB
        server_ = std::make_unique<ImageServer>(images);
        ASSERT_TRUE(server_->Started());
        Make(nullptr);   // the real HTTP downloader
        // Make fills in the scripted address set, so the selected entry is replaced afterwards,
        // once the server's port is known.
        app->GetGS()._uploadImgpaths[static_cast<std::size_t>(app->GetGS()._server)] = server_->Base();
    }
    // Members of this class are destroyed before those of PictureTest, so without this reset the
    // server would vanish while the app and its downloader were still alive.
    void TearDown() override { app.reset(); }

    // Runs frames until the widget's download has ended, for at most 10 s of wall time.
    bool FinishDownload(client::IMGLoader& widget) {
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

    fs::path images;
    std::unique_ptr<ImageServer> server_;
};

TEST_F(HttpPictureTest, AServerPathWithABlankIsFetchedFromTheBaseAndShown) {
    client::IMGLoader& widget = AddWidget();
    widget.LoadIMG("uploads/a b.png", false);
    EXPECT_EQ(widget.LastRequestedUrl(), server_->Base() + "uploads/a%20b.png");
    ASSERT_TRUE(FinishDownload(widget));
    const engine::Picture* shown = Shown(widget);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->bitmap.Width(), 24);
    EXPECT_EQ(shown->bitmap.At(3, 3), (engine::Rgba8{255, 128, 0, 255}));

    widget.LoadIMG(server_->Base() + "uploads/photo.jpg", false);   // a full address, JPEG
    ASSERT_TRUE(FinishDownload(widget));
    ASSERT_NE(Shown(widget), nullptr);
    EXPECT_EQ(Shown(widget)->bitmap.Width(), 20);
}

TEST_F(HttpPictureTest, OversizedUndecodableAndMissingFilesKeepThePreviousPicture) {
    client::IMGLoader& widget = AddWidget();
    widget.LoadIMG("uploads/a b.png", false);
    ASSERT_TRUE(FinishDownload(widget));
    const std::string first = widget.icon->picture;
    ASSERT_NE(Shown(widget), nullptr);
    // SetUp writes no file for the last two paths. Each round must end with the key of the first
    // picture still in place, and the failure count checked below grows by one a path: 4, with the
    // earlier success not counted.
    for (const char* path : {"huge.png", "junk.png", "missing.png", "../secret.png"}) {
        widget.LoadIMG(path, false);
        ASSERT_TRUE(FinishDownload(widget)) << path;
        EXPECT_EQ(widget.icon->picture, first) << path;
        EXPECT_FALSE(widget.preloader->Active()) << path;
    }
    EXPECT_EQ(service->AutomationState()["failed"], 4);
}

}  // namespace
}  // namespace profiletest
