#pragma once
// A fresh client with a picture service per test: fake device, manual clock, the second server set
// selected (so that the image-server base is visibly the selected set's), and either a scripted
// downloader or the real HTTP one. Test pictures are encoded here with libpng and libjpeg.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "client/profile/IMGLoader.h"
#include "client/profile/ImageDownloader.h"
#include "client/profile/PictureService.h"
#include "engine/core/Device.h"
#include "engine/core/Bitmap.h"
#include "engine/core/Pictures.h"
#include "tests/support/TempDir.h"

namespace profiletest {

inline constexpr const char* kBase = "http://pictures.test/img/";   // image-server base of the selected set

// Records every request; the test answers them by index.
class ScriptedDownloader : public client::ImageDownloader {
public:
    struct Request {
        RequestId id = 0;
        std::string url;
        Done done;
        bool cancelled = false;
        bool answered = false;
    };
    std::vector<Request> requests;

    RequestId Get(const std::string& url, Done done) override {
        requests.push_back({next_++, url, std::move(done)});
        return requests.back().id;
    }
    void Cancel(RequestId id) override {
        for (auto& r : requests)
            if (r.id == id && !r.answered) r.cancelled = true;
    }
    std::vector<std::string> Urls() const {
        std::vector<std::string> urls;
        for (const auto& r : requests) urls.push_back(r.url);
        return urls;
    }
    // Delivers an answer as a real client would: nothing reaches a cancelled or answered request.
    void Answer(std::size_t index, Result result) {
        Request& r = requests.at(index);
        if (r.cancelled || r.answered) return;
        r.answered = true;
        r.done(std::move(result));
    }
    void Succeed(std::size_t index, std::string body) { Answer(index, {true, std::move(body), ""}); }
    void Fail(std::size_t index, std::string error) { Answer(index, {false, "", std::move(error)}); }

private:
    RequestId next_ = 1;
};

// A solid picture of one colour, encoded.
std::string EncodePng(int width, int height, engine::Rgba8 colour);
std::string EncodeJpeg(int width, int height, engine::Rgba8 colour);

using TempDir = testsupport::TempDir;

class PictureTest : public ::testing::Test {
protected:
    // With `downloader` null the service downloads over HTTP.
    void Make(std::unique_ptr<client::ImageDownloader> downloader);
    void MakeScripted() {
        auto d = std::make_unique<ScriptedDownloader>();
        scripted = d.get();
        Make(std::move(d));
    }
    client::IMGLoader& AddWidget(const std::string& name = "pic") {
        return app->ScreensLayer().AddChild<client::IMGLoader>(name, engine::Vec2{80.0f, 80.0f});
    }
    void Frames(int n) { app->GetLoop().AdvanceFrames(n); }
    const engine::Picture* Shown(const client::IMGLoader& widget) const {
        return service->Registry().Find(widget.icon->picture);
    }

    TempDir dir{"clientprofile"};
    engine::Pictures pictures;   // stands for the renderer's registry; outlives the app's widgets
    std::unique_ptr<client::ClientApp> app;
    client::PictureService* service = nullptr;
    ScriptedDownloader* scripted = nullptr;
};

}  // namespace profiletest
