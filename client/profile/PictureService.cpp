/*
 * Keeps decoded pictures in one registry, passed in or owned here, under numbered keys.
 * AddDownloaded decodes raw bytes within the limits and hands the pixels to AddBitmap, whose key
 * the caller keeps and later gives to Release, since nothing here drops an entry by itself.
 * ServerPictureUrl turns image-server paths into addresses, and the counters are reported through
 * the automation state.
 */
#include "client/profile/PictureService.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <spdlog/spdlog.h>

#include "client/core/Automation.h"
#include "client/core/GS.h"
#include "engine/core/Loop.h"
#include "engine/core/Pictures.h"

namespace client {

PictureService* PictureService::Inst = nullptr;

namespace {

constexpr std::string_view kRemotePrefix = "remote-";

// Unique across services too, so that a key released late can never name another service's picture.
std::uint64_t NextRemoteNumber() {
    static std::uint64_t next = 1;
    return next++;
}

// Twelve dots round a circle, fading from the leading one: it reads as turning once it rotates.
engine::Bitmap DrawBusyIndicator() {
    constexpr int kSide = 64;
    constexpr float kRing = 24.0f;
    constexpr float kDot = 4.5f;
    constexpr int kDots = 12;
    engine::Bitmap bitmap(kSide, kSide);
    const float centre = kSide / 2.0f;
    for (int d = 0; d < kDots; ++d) {
        const float angle = static_cast<float>(d) * 2.0f * std::numbers::pi_v<float> / kDots;
        // Dot 0 sits at the top, (32, 8), and dot 3 a quarter turn on, at (56, 32).
        const float cx = centre + kRing * std::sin(angle);
        const float cy = centre - kRing * std::cos(angle);
        // Runs from 1.0 at dot 0 down to about 0.27 at dot 11.
        const float alpha = 1.0f - 0.8f * static_cast<float>(d) / kDots;
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const float dist = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                // Full within 4 pixels of the dot's centre and zero from 5 pixels on; the
                // one-pixel ramp between smooths the edge.
                const float coverage = std::clamp(kDot + 0.5f - dist, 0.0f, 1.0f);
                if (coverage > 0.0f) bitmap.Blend(x, y, {1.0f, 1.0f, 1.0f, alpha}, coverage);
            }
        }
    }
    return bitmap;
}

}  // namespace

PictureService::PictureService(GS& gs, PictureServiceOptions options)
    : gs_(gs), pictures_(options.pictures), downloader_(std::move(options.downloader)), limits_(options.limits) {
    Inst = this;
    // The registry has to be settled before the built-in pictures and the busy indicator below,
    // which both use pictures_.
    if (!pictures_) {
        own_pictures_ = std::make_unique<engine::Pictures>();
        pictures_ = own_pictures_.get();
    }
    if (!downloader_)
        downloader_ = std::make_unique<HttpImageDownloader>(gs_.GetLoop(), limits_.max_bytes, options.extraCaFile);
    builtins = options.builtins ? std::move(*options.builtins) : BuiltinPictures::Standard(pictures_);
    // A busy picture already in the registry is kept, so a caller can supply its own.
    if (!pictures_->Has(kBusyPicture)) pictures_->Add(kBusyPicture, engine::Picture{DrawBusyIndicator(), 1.0f, {}});
    if (Automation::Inst) automation_ = Automation::Inst->AddState("pictures", [this] { return AutomationState(); });
}

PictureService::~PictureService() {
    if (Inst == this) Inst = nullptr;
}

engine::Loop& PictureService::GetLoop() const { return gs_.GetLoop(); }

std::string PictureService::ServerPictureUrl(std::string_view path) const {
    std::string url = gs_._uploadImgpaths[static_cast<std::size_t>(gs_._server)];
    for (char c : path) {
        // "a\b c.png" is appended as "ab%20c.png"; characters other than backslash and blank are
        // copied unchanged.
        if (c == '\\') continue;
        if (c == ' ') url += "%20";
        else url += c;
    }
    return url;
}

std::optional<std::string> PictureService::AddDownloaded(std::string_view bytes, std::string* error) {
    engine::Bitmap bitmap;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!DecodePicture({data, bytes.size()}, limits_, bitmap, error)) return std::nullopt;
    return AddBitmap(std::move(bitmap));
}

std::string PictureService::AddBitmap(engine::Bitmap bitmap) {
    std::string key = std::string(kRemotePrefix) + std::to_string(NextRemoteNumber());
    pictures_->Add(key, engine::Picture{std::move(bitmap), 1.0f, {}});
    ++registered_;
    return key;
}

void PictureService::Release(const std::string& key) {
    // Built-in names lack the prefix, so they stay in the registry even if a widget releases what
    // it shows.
    if (!key.starts_with(kRemotePrefix)) return;
    // Counting down just on a real removal keeps registered_ right when a key is released twice.
    if (pictures_->Remove(key)) --registered_;
}

JSONObject PictureService::AutomationState() const {
    return {{"started", started_}, {"pending", pending_}, {"failed", failed_}, {"registered", registered_}};
}

}  // namespace client
