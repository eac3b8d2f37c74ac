/*
 * Resolves a picture reference to a key and puts that key in the widget's icon. LoadIMG filters
 * out empty references and disabled widgets, then LoadImage either shows a built-in key at once or
 * starts a Download task. The task waits frame by frame for the answer, registers the bytes with
 * the picture service and ends in Show, which also tracks which downloaded key this widget must
 * release. Step runs every frame beside it, stopping the task once the widget is disabled and
 * turning the busy indicator.
 */
#include "client/profile/IMGLoader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include <spdlog/spdlog.h>

#include "client/profile/PictureService.h"
#include "engine/core/Timer.h"
#include "engine/core/Widgets.h"
#include "engine/core/Bitmap.h"

namespace client {

namespace {

// Cancels its request when the download task ends early (the widget was switched off or destroyed, or a
// newer load took over), so an abandoned request never calls back.
class RequestGuard {
public:
    explicit RequestGuard(ImageDownloader::RequestId id) : id_(id) {}
    ~RequestGuard() {
        // An id of 0 means the request was answered. Without a service there is no downloader left
        // to cancel on.
        if (id_ == 0 || !PictureService::Inst) return;
        PictureService::Inst->Downloader().Cancel(id_);
        PictureService::Inst->CountAbandoned();
    }
    RequestGuard(const RequestGuard&) = delete;
    RequestGuard& operator=(const RequestGuard&) = delete;
    void Done() { id_ = 0; }

private:
    ImageDownloader::RequestId id_;
};

}  // namespace

IMGLoader::IMGLoader(engine::Vec2 widget_size, std::string picture) {
    size = widget_size;
    icon = &AddImage();
    icon->picture = std::move(picture);
}

IMGLoader::~IMGLoader() {
    // Only a downloaded picture is held by the widget; built-in keys leave owned_key_ empty and
    // are not released.
    if (PictureService::Inst && !owned_key_.empty()) PictureService::Inst->Release(owned_key_);
}

void IMGLoader::OnAttached() {
    // Without a loop the preloader stays null and Enabled() stays false, so later calls have to
    // cope with both.
    if (!GetLoop()) {
        spdlog::error("[IMGLoader] '{}' is not in a loop's tree: it cannot load pictures", Name());
        return;
    }
    preloader = &AddChild("preloader");
    const float side = std::min(size.x, size.y) * kBusySizeFactor;
    preloader->size = {side, side};
    auto& busy = preloader->AddImage();
    busy.picture = PictureService::kBusyPicture;
    busy.raycast_target = false;
    preloader->receives_pointer = false;
    preloader->SetActive(false);
    // Keeps the indicator's placement as a rectangle around its position. For an 80 x 80 widget
    // the side is 40, so around (0, 0) it runs from -20 to 20 on both axes.
    _rectLoader = {{preloader->position.x - side / 2, preloader->position.y - side / 2},
                   {preloader->position.x + side / 2, preloader->position.y + side / 2}};
    engine::EveryFrame(*this, [this] { Step(); });
}

bool IMGLoader::Enabled() const { return GetLoop() && ActiveInHierarchy() && !Destroying(); }

void IMGLoader::LoadIMG(const std::string& url, bool isRobo) {
    if (url.empty()) {
        ShowPreLoader(false);
        return;
    }
    if (!Enabled()) return;
    LoadImage(url, isRobo);
}

void IMGLoader::LoadImage(const std::string& url, bool isRobo) {
    PictureService* service = PictureService::Inst;
    if (!service) {
        spdlog::warn("[IMGLoader] no picture service: '{}' not shown", url);
        return;
    }
    ShowPreLoader(true);
    // The text is matched anywhere in the reference, not just at its start, and this test comes
    // before the built-in lookup.
    if (url.find("http") != std::string::npos) return StartDownload(url);
    const std::string* builtin = isRobo ? service->builtins.FindRobot(url) : service->builtins.FindAvatar(url);
    if (builtin) return LoadedImage(*builtin);
    StartDownload(service->ServerPictureUrl(url));
}

void IMGLoader::LoadDirectImage(const std::string& url) {
    if (!PictureService::Inst) {
        spdlog::warn("[IMGLoader] no picture service: '{}' not shown", url);
        return;
    }
    ShowPreLoader(true);
    StartDownload(url);
}

void IMGLoader::LoadedImage(const std::string& sprite) {
    // A download still running would otherwise finish later and replace this picture.
    StopDownloads();
    Show(sprite, false);
}

void IMGLoader::ShowPreLoader(bool show) {
    if (!preloader) return;
    // Placement is restored only when the indicator goes from hidden to shown, so a repeated call
    // leaves a visible one where it is.
    if (show && !preloader->Active()) {
        preloader->position = {_rectLoader.Center().x, _rectLoader.Center().y, preloader->position.z};
        preloader->size = {_rectLoader.Width(), _rectLoader.Height()};
    }
    preloader->SetActive(show);
}

std::string IMGLoader::getSprite(engine::Bitmap texture) {
    if (!PictureService::Inst) return {};
    return PictureService::Inst->AddBitmap(std::move(texture));
}

void IMGLoader::Show(const std::string& key, bool owned) {
    ShowPreLoader(false);
    isLoaded = true;
    // An empty key returns before ownership changes, so the picture on display stays and is still
    // released later.
    if (key.empty()) return;
    icon->picture = key;
    // The icon already names the new key here, so it does not point at a picture that has been
    // given up. When the same key comes again it is still on display and must not be released.
    if (!owned_key_.empty() && owned_key_ != key && PictureService::Inst) PictureService::Inst->Release(owned_key_);
    owned_key_ = owned ? key : std::string();
}

void IMGLoader::StartDownload(std::string url) {
    // The old download goes first, even when the widget turns out to be disabled and no new one
    // starts.
    StopDownloads();
    if (!PictureService::Inst || !Enabled()) {
        spdlog::debug("[IMGLoader] '{}' is switched off: '{}' not downloaded", Name(), url);
        ShowPreLoader(false);
        return;
    }
    // Copied before the move below empties `url`.
    last_url_ = url;
    download_ = Start(Download(std::move(url)));
}

void IMGLoader::StopDownloads() { download_.Cancel(); }

engine::Task IMGLoader::Download(std::string url) {
    // The callback shares ownership of the answer slot, so it can write there whatever has become
    // of this coroutine's frame.
    auto result = std::make_shared<std::optional<ImageDownloader::Result>>();
    PictureService::Inst->CountStarted();
    RequestGuard guard(
        PictureService::Inst->Downloader().Get(url, [result](ImageDownloader::Result r) { *result = std::move(r); }));
    // A plain frame loop rather than WaitUntil: g++ 12 destroys a temporary awaiter's captured
    // shared_ptr twice across the suspension, which frees the answer under our feet.
    while (!result->has_value()) co_await engine::NextFrame();
    // Disarms the guard before any exit below, so an answered request is counted as finished and
    // not as abandoned too.
    guard.Done();
    // The scene may outlive the service (the app destroys its parts before the engine).
    PictureService* service = PictureService::Inst;
    if (!service) co_return;
    const ImageDownloader::Result& r = **result;
    if (!Enabled()) {   // switched off in the frame the answer came: as if it had been stopped in time
        service->CountFinished(false);
        ShowPreLoader(false);
        co_return;
    }
    ShowPreLoader(false);
    if (!r.ok) {
        service->CountFinished(true);
        spdlog::warn("[IMGLoader] {}: download failed: {}", url, r.error);
        co_return;
    }
    std::string why;
    std::optional<std::string> key = service->AddDownloaded(r.body, &why);
    // The flag means failure: bytes that arrived but were refused count the same as a failed
    // transfer.
    service->CountFinished(!key);
    if (!key) {
        spdlog::warn("[IMGLoader] {}: not a picture this client shows: {}", url, why);
        co_return;
    }
    Show(*key, true);
}

void IMGLoader::Step() {
    // Download only tests Enabled() once its answer is in; this check ends the wait earlier, in
    // the frame where the widget is found disabled.
    if (download_.Running() && !Enabled()) {
        StopDownloads();
        ShowPreLoader(false);
    }
    // fmod keeps the sign, so from 0 the angle runs down through -357 and wraps to zero after 120
    // frames instead of growing without end.
    if (preloader && preloader->ActiveInHierarchy())
        preloader->rotation.z = std::fmod(preloader->rotation.z + kTurnPerFrame, 360.0f);
}

}  // namespace client
